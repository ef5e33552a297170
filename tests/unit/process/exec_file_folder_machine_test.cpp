// The product-installation ExecFile with the folder flag: the program path is
// taken relative to the protection product's folder registered under App
// Paths "Scanner.exe", a key shared by the whole machine.
#include <gtest/gtest.h>

#include <string>

#include "process/launch/exec_file_product.h"
#include "support/hklm_key.h"
#include "support/log_capture.h"
#include "support/test_double.h"
#include "support/test_support.h"

using namespace test_double;
using testing_support::HklmKey;
using testing_support::LogCapture;
using testing_support::Narrow;
using testing_support::TempFolder;

TEST(ProductExecFileFolderFlag, StartsTheProgramFromTheRegisteredProductFolder) {
  TempFolder folder;
  LogCapture log(folder);
  std::wstring productFolder = folder.File(L"Corvane Product\\");
  ASSERT_TRUE(::CreateDirectoryW(productFolder.c_str(), nullptr));
  std::wstring program = InstallDouble(productFolder, L"ONLNSVC.EXE");

  HklmKey scanner(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Scanner.exe");
  // Without the key the path cannot be built and nothing starts.
  EXPECT_FALSE(product_install::ExecFile(L"ONLNSVC.EXE", 1, SW_HIDE, 1, L" -remove"));
  EXPECT_TRUE(log.Contains(L"GetCVPath failed."));

  ASSERT_TRUE(scanner.SetText(L"Path", productFolder));
  ASSERT_TRUE(product_install::ExecFile(L"ONLNSVC.EXE", 1, SW_HIDE, 1, L" -remove"));
  std::vector<Record> records = ReadRecords(program);
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ(Narrow(program), records[0]["path"]);
  EXPECT_EQ(" -remove", records[0]["commandline"]);
}
