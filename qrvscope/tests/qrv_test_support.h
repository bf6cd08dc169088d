// Helpers of the libqrvscope tests: a clean filter state per test and a
// scratch folder.
#ifndef QRVSCOPE_TESTS_QRV_TEST_SUPPORT_H
#define QRVSCOPE_TESTS_QRV_TEST_SUPPORT_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/basalt/zv_options.h"
#include "qrvscope/qrv_trace_flags.h"

// A fresh folder below the test temp dir, removed with its files after.
class CScratchDir {
 public:
  CScratchDir() {
    std::string pattern = ::testing::TempDir() + "qrvscopeXXXXXX";
    mPath = mkdtemp(&pattern[0]) != nullptr ? pattern : std::string();
  }
  ~CScratchDir() {
    if (!mPath.empty()) std::system(("rm -rf '" + mPath + "'").c_str());
  }
  const std::string& path() const { return mPath; }
  std::string file(const char* name) const { return mPath + "/" + name; }
  void write(const char* name, const std::string& text) const {
    FILE* f = std::fopen(file(name).c_str(), "wb");
    if (f != nullptr) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
  }

 private:
  std::string mPath;
};

// Every test starts with no filters, nothing loaded and a plain command line.
class QRVFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setArguments({"qrvscope_test"});
    ZvDebug::resetQRVFiltersForTest();
  }
  void TearDown() override {
    ZvDebug::resetQRVFiltersForTest();
    setArguments({"qrvscope_test"});
  }
  static void setArguments(std::initializer_list<const char*> args) {
    std::vector<const char*> argv(args);
    ZvCommandLineOptions::init(static_cast<int>(argv.size()), argv.data());
  }
};

#endif  // QRVSCOPE_TESTS_QRV_TEST_SUPPORT_H
