// The COM pieces: BSTRs, VARIANTs, automation dates and creating the database
// object by its program identifier.
#include "vss/OleAuto.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "VssTestSupport.h"
#include "vss/SsAuto.h"

namespace {

using vsstest::Bstr;

// SysAllocStringLen copies exactly the count given, including the NUL at index 1, and the test
// then expects a terminator at s[3]. SysAllocString stops at the first NUL, so the same text gives
// length 1. Null input is expected to give null, length 0, and a free that does nothing.
TEST(OleAuto, BstrKeepsLengthAndText) {
  const OLECHAR text[] = {'a', 0, 'b', 0};
  BSTR s = SysAllocStringLen(text, 3);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 3u);  // an embedded NUL counts
  EXPECT_EQ(s[2], 'b');
  EXPECT_EQ(s[3], 0);
  SysFreeString(s);
  BSTR t = SysAllocString(text);
  EXPECT_EQ(SysStringLen(t), 1u);
  SysFreeString(t);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
  // A null source with a length still allocates four characters, and the test expects the first of
  // them to be zero.
  BSTR blank = SysAllocStringLen(nullptr, 4);
  EXPECT_EQ(SysStringLen(blank), 4u);
  EXPECT_EQ(blank[0], 0);
  SysFreeString(blank);
}

TEST(OleAuto, VariantClearFreesItsText) {
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(v.vt, VT_EMPTY);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocStringLen(nullptr, 10);
  // VariantClear must free the BSTR and reset vt to VT_EMPTY. A null VARIANT pointer must give
  // E_POINTER instead.
  EXPECT_EQ(VariantClear(&v), S_OK);  // ASan reports a leak otherwise
  EXPECT_EQ(v.vt, VT_EMPTY);
  EXPECT_EQ(VariantClear(nullptr), E_POINTER);
}

TEST(OleAuto, DatesSplitIntoFields) {
  struct Case {
    DATE date;
    int year, month, day, hour, minute, second, dayOfWeek, dayOfYear;
  } cases[] = {
      {0.0, 1899, 12, 30, 0, 0, 0, 6, 364},
      {2.5, 1900, 1, 1, 12, 0, 0, 1, 1},
      {-1.25, 1899, 12, 29, 6, 0, 0, 5, 363},
      {36526.0, 2000, 1, 1, 0, 0, 0, 6, 1},
      {45292.75, 2024, 1, 1, 18, 0, 0, 1, 1},
      {45657.0 + 59.0 / 1440.0, 2024, 12, 31, 0, 59, 0, 2, 366},
      {45657.0 + 86399.6 / 86400.0, 2025, 1, 1, 0, 0, 0, 3, 1},  // rounds into the next day
      {-657434.0, 100, 1, 1, 0, 0, 0, 5, 1},
  };
  // Each case streams its DATE into the failure message so a broken row can be found. The fraction
  // counts forward from the day's midnight even for negative dates: -1.25 is day -1 (1899-12-29)
  // plus a quarter day, 06:00.
  for (const Case& c : cases) {
    UDATE u;
    ASSERT_EQ(VarUdateFromDate(c.date, 0, &u), S_OK) << c.date;
    EXPECT_EQ(u.st.wYear, c.year) << c.date;
    EXPECT_EQ(u.st.wMonth, c.month) << c.date;
    EXPECT_EQ(u.st.wDay, c.day) << c.date;
    EXPECT_EQ(u.st.wHour, c.hour) << c.date;
    EXPECT_EQ(u.st.wMinute, c.minute) << c.date;
    EXPECT_EQ(u.st.wSecond, c.second) << c.date;
    EXPECT_EQ(u.st.wDayOfWeek, c.dayOfWeek) << c.date;
    EXPECT_EQ(u.wDayOfYear, c.dayOfYear) << c.date;
  }
  UDATE u;
  // 2958466.0 lies past the top of the accepted range. -657435.0 is one day before the year-100
  // case. NaN is refused too, and a null UDATE gives E_POINTER.
  EXPECT_EQ(VarUdateFromDate(2958466.0, 0, &u), E_INVALIDARG);
  EXPECT_EQ(VarUdateFromDate(-657435.0, 0, &u), E_INVALIDARG);
  EXPECT_EQ(VarUdateFromDate(NAN, 0, &u), E_INVALIDARG);
  EXPECT_EQ(VarUdateFromDate(0.0, 0, nullptr), E_POINTER);
}

TEST(OleAuto, UnixTimesBecomeLocalDates) {
  // TZ is saved because the conversion follows the process's local zone. tzset makes the C library
  // reread it after each setenv.
  const char* saved = getenv("TZ");
  std::string old = saved ? saved : "";
  setenv("TZ", "UTC", 1);
  tzset();
  // Unix time 0 is 25569 days after 1899-12-30. 1704132000 seconds is 19723 days plus 64800 s, so
  // 25569 + 19723 + 0.75 = 45292.75.
  EXPECT_DOUBLE_EQ(VarDateFromUnixTime(0), 25569.0);
  EXPECT_DOUBLE_EQ(VarDateFromUnixTime(1704132000), 45292.75);  // 2024-01-01 18:00
  setenv("TZ", "EST5", 1);
  tzset();
  EXPECT_NEAR(VarDateFromUnixTime(1704132000), 45292.0 + 13.0 / 24.0, 1e-9);  // 13:00, five hours earlier
  // TZ is restored, or removed if it was unset, so the zone does not leak into later tests.
  if (saved)
    setenv("TZ", old.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(OleAuto, CreatingTheDatabaseObject) {
  CLSID clsid;
  // The program identifier is matched without regard to case, but a longer name or a prefix is
  // refused.
  EXPECT_EQ(CLSIDFromProgID(Bstr("sourcesafe"), &clsid), S_OK);
  EXPECT_TRUE(IsEqualGUID(clsid, CLSID_VSSDatabase));
  EXPECT_EQ(CLSIDFromProgID(Bstr("SourceSafe.Other"), &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromProgID(Bstr("Source"), &clsid), CO_E_CLASSSTRING);

  // The out pointer is seeded non-null to show that a failed creation nulls it.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(IID_IVSSItem, nullptr, CLSCTX_ALL, IID_IVSSDatabase, &object), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(CoCreateInstance(CLSID_VSSDatabase, nullptr, 0x10, IID_IVSSDatabase, &object), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoCreateInstance(CLSID_VSSDatabase, nullptr, CLSCTX_ALL, IID_IVSSItem, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);

  IUnknown* unknown = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_VSSDatabase, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, (void**)&unknown), S_OK);
  IVSSDatabase* db = nullptr;
  ASSERT_EQ(unknown->QueryInterface(IID_IVSSDatabase, (void**)&db), S_OK);
  // Passing an outer unknown asks for aggregation, which the class refuses.
  EXPECT_EQ(CoCreateInstance(CLSID_VSSDatabase, unknown, CLSCTX_ALL, IID_IVSSDatabase, &object),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(unknown->Release(), 1u);
  // Nothing answers before Open.
  Bstr name;
  EXPECT_EQ(db->get_DatabaseName(&name), VSS_E_NOTOPEN);
  IVSSItem* item = reinterpret_cast<IVSSItem*>(1);
  EXPECT_EQ(db->get_VSSItem(Bstr("$/"), VARIANT_FALSE, &item), VSS_E_NOTOPEN);
  EXPECT_EQ(item, nullptr);
  EXPECT_EQ(db->Release(), 0u);

  // While the server is marked unregistered, both the identifier lookup and creation fail. It is
  // re-registered so later tests can create the object.
  VssServerSetRegistered(false);
  EXPECT_EQ(CLSIDFromProgID(Bstr("SourceSafe"), &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(CoCreateInstance(CLSID_VSSDatabase, nullptr, CLSCTX_ALL, IID_IVSSDatabase, &object), REGDB_E_CLASSNOTREG);
  VssServerSetRegistered(true);
}

}  // namespace
