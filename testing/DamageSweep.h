#pragma once
// The damage sweep shared by every reader's tests: damaged copies of a small sample
// (each byte of its head changed, the file cut at a set of offsets) and the one rule
// they are held to. A reader either refuses the copy with a reason, or accounts for
// every record the copy declares: each one read, or named as left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace trv::testing {

// One damaged copy of a sample.
struct DamagedCopy {
  std::string what;            // "byte 0x14 xor 0xff", "cut at 37"
  std::vector<uint8_t> bytes;  // the copy itself
  size_t at = SIZE_MAX;        // the byte changed (AddByteDamage); SIZE_MAX for other damage
};

// Every damaged copy of `sample`: each byte in [0, headBytes) changed (its bits
// turned over, then set to 0 where that differs), and the file cut at each offset
// of `cuts` below its size (0 gives the empty file). `headBytes` past the sample's
// size stops at its end.
inline std::vector<DamagedCopy> DamagedCopies(const std::vector<uint8_t>& sample, size_t headBytes,
                                              const std::vector<size_t>& cuts) {
  std::vector<DamagedCopy> copies;
  const size_t head = std::min(headBytes, sample.size());
  char what[64];
  for (size_t at = 0; at < head; ++at) {
    const uint8_t turned = uint8_t(sample[at] ^ 0xFF);
    std::vector<uint8_t> values{turned};
    if (sample[at] != 0 && turned != 0) values.push_back(0);
    for (const uint8_t value : values) {
      DamagedCopy copy;
      snprintf(what, sizeof what, "byte 0x%zx set to 0x%02x", at, value);
      copy.what = what;
      copy.bytes = sample;
      copy.bytes[at] = value;
      copies.push_back(std::move(copy));
    }
  }
  std::set<size_t> seen;
  for (const size_t cut : cuts) {
    if (cut >= sample.size() || !seen.insert(cut).second) continue;
    DamagedCopy copy;
    snprintf(what, sizeof what, "cut at %zu of %zu", cut, sample.size());
    copy.what = what;
    copy.bytes.assign(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(cut));
    copies.push_back(std::move(copy));
  }
  return copies;
}

// Adds to `copies` each byte of [begin, end) of `sample` changed every way one
// faulty byte is: its bits turned over, set to 0, one more and one less (wrapping
// round); a value two ways give, or the byte's own, once. Small changes matter as
// much as large ones: a count one off passes checks that a count turned over
// fails. `region` names the bytes in each copy's `what`, with the offset in it.
inline void AddByteDamage(std::vector<DamagedCopy>& copies, const std::vector<uint8_t>& sample, size_t begin,
                          size_t end, const std::string& region) {
  end = std::min(end, sample.size());
  char what[96];
  for (size_t at = begin; at < end; ++at) {
    const uint8_t was = sample[at];
    std::set<uint8_t> seen{was};
    for (const uint8_t value : {uint8_t(was ^ 0xFF), uint8_t(0), uint8_t(was + 1), uint8_t(was - 1)}) {
      if (!seen.insert(value).second) continue;
      DamagedCopy copy;
      snprintf(what, sizeof what, "%s byte %zu (file byte 0x%zx) set from 0x%02x to 0x%02x", region.c_str(), at - begin,
               at, was, value);
      copy.what = what;
      copy.bytes = sample;
      copy.bytes[at] = value;
      copy.at = at;
      copies.push_back(std::move(copy));
    }
  }
}

// Offsets 0, 1, ..., `every` apart up to `size`, and the last byte: the cuts of a
// sweep that reaches every record of a small sample.
inline std::vector<size_t> CutsEvery(size_t size, size_t every) {
  std::vector<size_t> cuts;
  for (size_t at = 0; at < size; at += std::max<size_t>(every, 1)) cuts.push_back(at);
  if (size > 0) cuts.push_back(size - 1);
  return cuts;
}

// Small damage, which a check on a byte's value alone lets pass: each byte in [0,
// headBytes) one more and one less (where that stays a byte).
inline std::vector<DamagedCopy> OffByOneCopies(const std::vector<uint8_t>& sample, size_t headBytes) {
  std::vector<DamagedCopy> copies;
  const size_t head = std::min(headBytes, sample.size());
  char what[64];
  for (size_t at = 0; at < head; ++at) {
    for (const int step : {1, -1}) {
      const int value = int(sample[at]) + step;
      if (value < 0 || value > 0xFF) continue;
      DamagedCopy copy;
      snprintf(what, sizeof what, "byte 0x%zx %s 1 (0x%02x)", at, step > 0 ? "plus" : "minus", value);
      copy.what = what;
      copy.bytes = sample;
      copy.bytes[at] = uint8_t(value);
      copies.push_back(std::move(copy));
    }
  }
  return copies;
}

// The damage of a text's numbers, which still reads as numbers: each decimal
// digit turned into every other digit, and each run of digits made one larger as
// a decimal number ("9" to "10", "0.5" to "1.5" and to "0.6").
inline std::vector<DamagedCopy> NumberCopies(const std::vector<uint8_t>& sample) {
  std::vector<DamagedCopy> copies;
  auto digit = [&](size_t at) { return at < sample.size() && sample[at] >= '0' && sample[at] <= '9'; };
  char what[96];
  for (size_t at = 0; at < sample.size(); ++at) {
    if (!digit(at)) continue;
    for (uint8_t other = '0'; other <= '9'; ++other) {
      if (other == sample[at]) continue;
      DamagedCopy copy;
      snprintf(what, sizeof what, "digit at 0x%zx turned into %c", at, other);
      copy.what = what;
      copy.bytes = sample;
      copy.bytes[at] = other;
      copies.push_back(std::move(copy));
    }
    if (at > 0 && digit(at - 1)) continue;
    size_t end = at;
    while (digit(end)) ++end;
    std::string number(sample.begin() + std::ptrdiff_t(at), sample.begin() + std::ptrdiff_t(end));
    // One larger, carried from the last digit.
    size_t i = number.size();
    while (i > 0 && number[i - 1] == '9') number[--i] = '0';
    if (i == 0)
      number.insert(number.begin(), '1');
    else
      ++number[i - 1];
    DamagedCopy copy;
    snprintf(what, sizeof what, "number at 0x%zx made one larger (%s)", at, number.c_str());
    copy.what = what;
    copy.bytes.assign(sample.begin(), sample.begin() + std::ptrdiff_t(at));
    copy.bytes.insert(copy.bytes.end(), number.begin(), number.end());
    copy.bytes.insert(copy.bytes.end(), sample.begin() + std::ptrdiff_t(end), sample.end());
    copies.push_back(std::move(copy));
  }
  return copies;
}

// Small damage, as a slip of a hand or of a disk makes it: OffByOneCopies of the
// head and, for a text, NumberCopies of the whole sample.
inline std::vector<DamagedCopy> SmallDamagedCopies(const std::vector<uint8_t>& sample, size_t headBytes, bool text) {
  std::vector<DamagedCopy> copies = OffByOneCopies(sample, headBytes);
  if (!text) return copies;
  std::vector<DamagedCopy> numbers = NumberCopies(sample);
  copies.insert(copies.end(), std::make_move_iterator(numbers.begin()), std::make_move_iterator(numbers.end()));
  return copies;
}

// The whole damage model of a text format: DamagedCopies, OffByOneCopies of the
// same head, and NumberCopies of the whole sample.
inline std::vector<DamagedCopy> TextDamagedCopies(const std::vector<uint8_t>& sample, size_t headBytes,
                                                  const std::vector<size_t>& cuts) {
  std::vector<DamagedCopy> copies = DamagedCopies(sample, headBytes, cuts);
  std::vector<DamagedCopy> offByOne = OffByOneCopies(sample, headBytes), numbers = NumberCopies(sample);
  copies.insert(copies.end(), offByOne.begin(), offByOne.end());
  copies.insert(copies.end(), numbers.begin(), numbers.end());
  return copies;
}

// The damage of a window of a large sample, where a sweep of its whole head would
// cost too much: each byte in [from, to) turned over, set to 0, one more and one
// less (each where it differs and stays a byte).
inline std::vector<DamagedCopy> WindowCopies(const std::vector<uint8_t>& sample, size_t from, size_t to) {
  std::vector<DamagedCopy> copies;
  char what[64];
  for (size_t at = from; at < std::min(to, sample.size()); ++at) {
    const int old = sample[at];
    std::set<int> values{old ^ 0xFF, 0, old + 1, old - 1};
    for (const int value : values) {
      if (value == old || value < 0 || value > 0xFF) continue;
      DamagedCopy copy;
      snprintf(what, sizeof what, "byte 0x%zx set to 0x%02x", at, unsigned(value));
      copy.what = what;
      copy.bytes = sample;
      copy.bytes[at] = uint8_t(value);
      copies.push_back(std::move(copy));
    }
  }
  return copies;
}

// What a reader made of one copy.
struct ReadOutcome {
  bool refused = false;  // the reader said it could not read the file
  std::string reason;    // what it said, refused or not (the box, the log line, the error)
  size_t declared = 0;   // records the copy declares (its header's count, or those the
                         // sound reader finds in it)
  size_t read = 0;       // records read whole
  size_t named = 0;      // records left out and named as such
};

// The sweep's rule for one copy: refused with a reason, or every declared record
// read or named, and, where some were left out, a reason said.
inline void ExpectAccountsForEveryRecord(const DamagedCopy& copy, const ReadOutcome& out) {
  SCOPED_TRACE(copy.what);
  if (out.refused) {
    EXPECT_FALSE(out.reason.empty()) << "refused without a reason";
    return;
  }
  EXPECT_EQ(out.read + out.named, out.declared)
      << "a read reported as sound left records unaccounted for: " << out.read << " read, "
      << out.named << " named, " << out.declared << " declared";
  if (out.named > 0) EXPECT_FALSE(out.reason.empty()) << "records left out without a word";
}

}  // namespace trv::testing
