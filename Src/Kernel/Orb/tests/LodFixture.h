// The fixture of the level-of-detail data tests: a fresh level-of-detail object
// with its data item, and a scripted user with nothing queued.
#pragma once

#include <gtest/gtest.h>

#include "LodTestSupport.h"
#include "win32/TestDriver.h"

namespace lodtest {

class LodDataFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    win32::ScriptedUser::Reset();
    lod = NewPart<ROrbLodInfo>("BodyLod");
    data = lod->OrbLodInfoGetData(false);
  }
  void TearDown() override {
    delete lod;
    win32::ScriptedUser::Reset();
  }
  ROrbLodInfo* lod = nullptr;
  ROrbLodInfoData* data = nullptr;
};

}  // namespace lodtest
