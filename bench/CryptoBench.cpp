// The big-integer RSA code beside GMP and OpenSSL on the same numbers: the product,
// the long division, the modular power, prime search and RSA key generation.
#include <benchmark/benchmark.h>
#include <gmp.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Core/Random.h"
#include "Crypto/MathBigInt.h"
#include "Crypto/Rsa.h"
#include "Crypto/tests/BigIntSamples.h"

using TRV::CMathBigInt;
using TRV::RandomBits;

namespace {

// Reads 256 bytes of the number, least significant byte first, one byte per word, as GMP's
// little-endian import.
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
  // Same seed as BM_Multiply1024, so the operands start from the same random draws; here the top
  // bits are left as drawn.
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
  // The range argument sets the divisor's length: 528 or 992 bits against a 2047-bit dividend. q
  // and r are reused by every iteration.
  CMathBigInt a = RandomBits(rng, 2047), b = RandomBits(rng, uint32_t(state.range(0))), q, r;
  for (auto _ : state) {
    a.DivMod(b, q, r);
    benchmark::DoNotOptimize(q);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_DivMod2048)->Arg(528)->Arg(992);

void BM_GmpTdivQr2048(benchmark::State& state) {
  // Seed 2 and the same draw order as BM_DivMod2048, so GMP divides the same numbers.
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

// The operands of one modular power: an odd modulus of `bits` bits, a base below it
// and an exponent of full modulus length or 65537.
struct PowOperands {
  CMathBigInt base, exponent, modulus;
  PowOperands(uint32_t bits, bool fullExponent) {
    // Seeding with the length makes each size's operands repeatable, and the same for all the
    // libraries that build a PowOperands.
    std::mt19937_64 rng(bits);
    modulus = RandomBits(rng, bits);
    // Setting the low bit makes the modulus odd, which mpz_powm_sec and OpenSSL's Montgomery
    // context need.
    modulus.Limbs()[0] |= 1;
    base = RandomBits(rng, bits - 1);
    exponent = fullExponent ? RandomBits(rng, bits) : CMathBigInt(65537);
  }
};

void PowArgs(benchmark::internal::Benchmark* b) {
  // Six argument pairs: each of 264, 528 and 992 bits, first with a full-length exponent (1), then
  // with 65537 (0).
  for (int bits : {264, 528, 992})
    for (int full : {1, 0}) b->Args({bits, full});
}

void BM_PowMod(benchmark::State& state) {
  PowOperands op(uint32_t(state.range(0)), state.range(1) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(op.base.PowMod(op.exponent, op.modulus));
}
BENCHMARK(BM_PowMod)->Apply(PowArgs);

// Secure picks mpz_powm_sec, GMP's side-channel-resistant power, over mpz_powm, at compile time,
// so one body serves both benchmarks.
template <bool Secure>
void GmpPowm(benchmark::State& state) {
  PowOperands op(uint32_t(state.range(0)), state.range(1) != 0);
  mpz_t b, e, m, r;
  mpz_inits(b, e, m, r, nullptr);
  ToMpz(b, op.base);
  ToMpz(e, op.exponent);
  ToMpz(m, op.modulus);
  for (auto _ : state) {
    if constexpr (Secure)
      mpz_powm_sec(r, b, e, m);
    else
      mpz_powm(r, b, e, m);
    benchmark::DoNotOptimize(r->_mp_d);
  }
  mpz_clears(b, e, m, r, nullptr);
}
void BM_GmpPowm(benchmark::State& state) { GmpPowm<false>(state); }
void BM_GmpPowmSec(benchmark::State& state) { GmpPowm<true>(state); }
BENCHMARK(BM_GmpPowm)->Apply(PowArgs);
BENCHMARK(BM_GmpPowmSec)->Apply(PowArgs);

// Like ToMpz: 256 bytes, least significant first.
BIGNUM* ToBn(const CMathBigInt& a) { return BN_lebin2bn(a.Bytes(), 256, nullptr); }

template <bool ConstTime>
void OpenSslModExp(benchmark::State& state) {
  PowOperands op(uint32_t(state.range(0)), state.range(1) != 0);
  BIGNUM *b = ToBn(op.base), *e = ToBn(op.exponent), *m = ToBn(op.modulus), *r = BN_new();
  BN_CTX* ctx = BN_CTX_new();
  BN_MONT_CTX* mont = BN_MONT_CTX_new();
  // The Montgomery context for the modulus is built once, before the loop, so only the powers are
  // timed; ctx is reused by each of them.
  BN_MONT_CTX_set(mont, m, ctx);
  for (auto _ : state) {
    if constexpr (ConstTime)
      BN_mod_exp_mont_consttime(r, b, e, m, ctx, mont);
    else
      BN_mod_exp_mont(r, b, e, m, ctx, mont);
    benchmark::DoNotOptimize(r);
  }
  BN_MONT_CTX_free(mont);
  BN_CTX_free(ctx);
  BN_free(b);
  BN_free(e);
  BN_free(m);
  BN_free(r);
}
void BM_OpenSslModExpMont(benchmark::State& state) { OpenSslModExp<false>(state); }
void BM_OpenSslModExpMontConstTime(benchmark::State& state) { OpenSslModExp<true>(state); }
BENCHMARK(BM_OpenSslModExpMont)->Apply(PowArgs);
BENCHMARK(BM_OpenSslModExpMontConstTime)->Apply(PowArgs);

// The inverse of 65537 modulo an even 992-bit number, as key generation takes it.
CMathBigInt EvenModulus992() {
  std::mt19937_64 rng(992);
  CMathBigInt m = RandomBits(rng, 992);
  // Clearing the low bit makes the modulus even; adding 2 keeps it even.
  m.Limbs()[0] &= ~uint64_t(1);
  while (CMathBigInt(65537).Gcd(m) != CMathBigInt(1)) m.Add(CMathBigInt(2));
  return m;
}

void BM_ModInverse65537(benchmark::State& state) {
  CMathBigInt m = EvenModulus992(), e(65537);
  for (auto _ : state) benchmark::DoNotOptimize(e.ModInverse(m));
}
BENCHMARK(BM_ModInverse65537);

void BM_GmpInvert65537(benchmark::State& state) {
  mpz_t m, e, r;
  mpz_inits(m, e, r, nullptr);
  ToMpz(m, EvenModulus992());
  mpz_set_ui(e, 65537);
  for (auto _ : state) {
    mpz_invert(r, e, m);
    benchmark::DoNotOptimize(r->_mp_d);
  }
  mpz_clears(m, e, r, nullptr);
}
BENCHMARK(BM_GmpInvert65537);

// Prime search: each iteration a new seed, so the mean runs over many searches.
void BM_GeneratePrime(benchmark::State& state) {
  TRV::IMathRandGen* stock = TRV::MATH_GetStockRandGen(TRV::MATH_STOCKRANDGEN_SHIFT);
  // The seed is advanced by a fixed step each iteration, wrapping as a 32-bit number.
  uint32_t seed = 0x5EED0000u;
  CMathBigInt p;
  for (auto _ : state) {
    stock->Seed(seed += 0x9E3779B9u);
    benchmark::DoNotOptimize(p.GeneratePrime(uint32_t(state.range(0))));
  }
}
// OpenSSL's sizes below are in bits; 264 and 496 are eight times the 33 and 62 given here.
BENCHMARK(BM_GeneratePrime)->Arg(33)->Arg(62)->Unit(benchmark::kMillisecond);

void BM_OpenSslGeneratePrime(benchmark::State& state) {
  BIGNUM* p = BN_new();
  // Not a safe prime, no add or remainder condition and no progress callback.
  for (auto _ : state) benchmark::DoNotOptimize(BN_generate_prime_ex(p, int(state.range(0)), 0, nullptr, nullptr, nullptr));
  BN_free(p);
}
BENCHMARK(BM_OpenSslGeneratePrime)->Arg(264)->Arg(496)->Unit(benchmark::kMillisecond);

// Random odd 496-bit numbers, most of them composite, as the search meets them.
std::vector<CMathBigInt> OddCandidates496() {
  std::mt19937_64 rng(496);
  std::vector<CMathBigInt> out;
  for (int i = 0; i < 256; ++i) {
    CMathBigInt n = RandomBits(rng, 496);
    // Setting the low bit makes each candidate odd, so no test ends at once on an even number.
    n.Limbs()[0] |= 1;
    out.push_back(n);
  }
  return out;
}

void BM_IsPrime496(benchmark::State& state) {
  auto candidates = OddCandidates496();
  size_t i = 0;
  // Cycles through the 256 candidates; the mix of primes and composites is the same on every run.
  for (auto _ : state) benchmark::DoNotOptimize(candidates[i++ & 255].IsPrime());
}
BENCHMARK(BM_IsPrime496);

void BM_GmpProbabPrime496(benchmark::State& state) {
  auto candidates = OddCandidates496();
  std::vector<mpz_t> values(candidates.size());
  for (size_t k = 0; k < candidates.size(); ++k) {
    mpz_init(values[k]);
    ToMpz(values[k], candidates[k]);
  }
  size_t i = 0;
  // Five rounds of GMP's probabilistic test for each candidate.
  for (auto _ : state) benchmark::DoNotOptimize(mpz_probab_prime_p(values[i++ & 255], 5));
  for (auto& v : values) mpz_clear(v);
}
BENCHMARK(BM_GmpProbabPrime496);

void BM_RsaGenerateKeys(benchmark::State& state) {
  TRV::TDatArray<unsigned char> pub, priv;
  for (auto _ : state) {
    TRV::MATH_RsaGenerateKeys(pub, priv);
    benchmark::DoNotOptimize(pub.GetData());
  }
}
// A minimum of two seconds, as one key generation takes milliseconds and its time varies with how
// soon primes turn up.
BENCHMARK(BM_RsaGenerateKeys)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_OpenSslRsaKeygen992(benchmark::State& state) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
  EVP_PKEY_keygen_init(ctx);
  EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, 992);
  for (auto _ : state) {
    EVP_PKEY* key = nullptr;
    EVP_PKEY_keygen(ctx, &key);  // e = 65537 by default
    benchmark::DoNotOptimize(key);
    EVP_PKEY_free(key);
  }
  EVP_PKEY_CTX_free(ctx);
}
BENCHMARK(BM_OpenSslRsaKeygen992)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A generated key pair and 64 blocks of text encrypted with the public key.
struct RsaStream {
  TRV::TDatArray<unsigned char> pub, priv, stream;
  std::vector<uint8_t> plain;
  // 64 blocks of 64 bytes: 4096 bytes of text from a fixed seed.
  RsaStream() : plain(64 * 64) {
    TRV::MATH_RsaGenerateKeys(pub, priv);
    std::mt19937 rng(55);
    for (auto& b : plain) b = uint8_t(rng());
    TRV::TDatArray<unsigned char> none;
    TRV::MATH_RsaEncrypt(plain.data(), plain.size(), pub, none, stream);
  }
};

void BM_RsaDecrypt(benchmark::State& state) {
  RsaStream s;
  TRV::TDatArray<unsigned char> out;
  for (auto _ : state) {
    TRV::MATH_RsaDecrypt(s.stream.GetData(), s.stream.GetCount(), s.pub, s.priv, out);
    benchmark::DoNotOptimize(out.GetData());
  }
  // Counted in bytes of the original text, so the figure is comparable with
  // BM_OpenSslDecryptPowers.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.plain.size()));
}
BENCHMARK(BM_RsaDecrypt)->Unit(benchmark::kMillisecond);

// The same powers with OpenSSL: each record's value to the private exponent.
void BM_OpenSslDecryptPowers(benchmark::State& state) {
  RsaStream s;
  // Reads 125 bytes little-endian after the first 3 bytes of each key: the modulus from the public
  // one, the exponent from the private one.
  BIGNUM* n = BN_lebin2bn(s.pub.GetData() + 3, 125, nullptr);
  BIGNUM* d = BN_lebin2bn(s.priv.GetData() + 3, 125, nullptr);
  std::vector<BIGNUM*> records;
  // The stream is a run of records, each one length byte followed by that many bytes of the value;
  // the loop steps over both.
  for (uint32_t at = 0; at < s.stream.GetCount();) {
    uint32_t length = s.stream[at];
    records.push_back(BN_lebin2bn(s.stream.GetData() + at + 1, int(length), nullptr));
    at += 1 + length;
  }
  BN_CTX* ctx = BN_CTX_new();
  BN_MONT_CTX* mont = BN_MONT_CTX_new();
  BN_MONT_CTX_set(mont, n, ctx);
  BIGNUM* r = BN_new();
  for (auto _ : state) {
    // Each record is raised to the private exponent in turn; only the last result stays in r.
    for (BIGNUM* x : records) BN_mod_exp_mont(r, x, d, n, ctx, mont);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.plain.size()));
  for (BIGNUM* x : records) BN_free(x);
  BN_free(r);
  BN_MONT_CTX_free(mont);
  BN_CTX_free(ctx);
  BN_free(n);
  BN_free(d);
}
BENCHMARK(BM_OpenSslDecryptPowers)->Unit(benchmark::kMillisecond);

}  // namespace
