/*
 * Checks with a scripted host that message boxes and the wait window go through the application,
 * and that the scripted answer comes back.
 */
#include "kx/MsgBox.h"

#include <gtest/gtest.h>

#include "vcl/TestHost.h"

namespace {

TEST(MsgBox, GoesThroughTheModalHost) {
    TScriptedHost host;
    host.ExpectMessage("删除?", "提示", 289, IDCANCEL);
    EXPECT_EQ(kxMsgBox("删除?", "提示", 289), IDCANCEL);
    ShowWaitForm("正在查询");
    CloseWaitForm();
    EXPECT_EQ(host.WaitLog(), (std::vector<String>{"show:正在查询", "close"}));
    EXPECT_TRUE(host.Problems().empty());
}

}  // namespace
