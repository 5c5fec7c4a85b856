// The big-integer RSA code beside GMP and OpenSSL on the same numbers: the product,
// the long division, the modular power, prime search and RSA key generation.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <cstdint>
#include <random>

#include "Crypto/MathBigInt.h"

using TRV::CMathBigInt;

namespace {

// A random positive number of exactly `bits` bits.
CMathBigInt RandomBits(std::mt19937_64& rng, uint32_t bits) {
  CMathBigInt n(0);
  for (uint32_t i = 0; i < (bits + 63) / 64; ++i) n.Limbs()[i] = rng();
  if (bits % 64) n.Limbs()[(bits - 1) / 64] &= (uint64_t(1) << (bits % 64)) - 1;
  n.Limbs()[(bits - 1) / 64] |= uint64_t(1) << ((bits - 1) % 64);
  return n;
}

void ToMpz(mpz_t out, const CMathBigInt& a) { mpz_import(out, 256, -1, 1, 0, 0, a.Bytes()); }

void BM_Multiply1024(benchmark::State& state) {
  std::mt19937_64 rng(1);
  CMathBigInt a = RandomBits(rng, 1024), b = RandomBits(rng, 1024);
  // Both below 2^1023 so that the product stays positive.
  a.Limbs()[15] >>= 1;
  b.Limbs()[15] >>= 1;
  for (auto _ : state) benchmark::DoNotOptimize(CMathBigInt::Multiply(a, b));
}
BENCHMARK(BM_Multiply1024);

void BM_GmpMul1024(benchmark::State& state) {
  std::mt19937_64 rng(1);
  mpz_t a, b, p;
  mpz_inits(a, b, p, nullptr);
  ToMpz(a, RandomBits(rng, 1024));
  ToMpz(b, RandomBits(rng, 1024));
  for (auto _ : state) {
    mpz_mul(p, a, b);
    benchmark::DoNotOptimize(p->_mp_d);
  }
  mpz_clears(a, b, p, nullptr);
}
BENCHMARK(BM_GmpMul1024);

void BM_DivMod2048(benchmark::State& state) {
  std::mt19937_64 rng(2);
  CMathBigInt a = RandomBits(rng, 2047), b = RandomBits(rng, uint32_t(state.range(0))), q, r;
  for (auto _ : state) {
    a.DivMod(b, q, r);
    benchmark::DoNotOptimize(q);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_DivMod2048)->Arg(528)->Arg(992);

void BM_GmpTdivQr2048(benchmark::State& state) {
  std::mt19937_64 rng(2);
  mpz_t a, b, q, r;
  mpz_inits(a, b, q, r, nullptr);
  ToMpz(a, RandomBits(rng, 2047));
  ToMpz(b, RandomBits(rng, uint32_t(state.range(0))));
  for (auto _ : state) {
    mpz_tdiv_qr(q, r, a, b);
    benchmark::DoNotOptimize(q->_mp_d);
  }
  mpz_clears(a, b, q, r, nullptr);
}
BENCHMARK(BM_GmpTdivQr2048)->Arg(528)->Arg(992);

}  // namespace
