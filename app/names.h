// The texts the commands show and the numbers they use. The names of the controls and menus
// they reach come from the window design (window_design/control_names.h).
#pragma once

#include <string_view>

#include "core/version.h"
#include "window_design/control_names.h"

namespace kovrel::app {

// Control and menu names live with the window design; the commands use them unqualified.
using namespace kovrel::design;

// ---- list columns
inline constexpr int kColumnLine = 0;
inline constexpr int kColumnAddress = 1;
inline constexpr int kColumnDecimal = 2;
inline constexpr int kColumnHex = 3;
inline constexpr int kColumnCommand = 4;

// ---- message boxes (0: OK; 33: OK and Cancel, question; 64: OK, information)
struct MessageText {
    std::string_view text;
    int style;
    std::string_view title;
};
// text                                  style  title
inline constexpr MessageText kMsgAlreadyRunning{"程序已运行，请确定！", 64, "提示信息"};
inline constexpr MessageText kMsgConfirmClose{"确定关闭吗？", 33, "Kovrel"};
inline constexpr MessageText kMsgConfirmDeleteAll{"确定全部删除吗？", 33, ""};  // default title
inline constexpr MessageText kMsgBadCommand{"错误的汇编指令：", 0, "Kovrel提示："};
inline constexpr MessageText kMsgBytesAsText{"", 64, "机器码数据转换："};
inline constexpr MessageText kMsgBadBase{"基址应为十六进制数：", 0, "Kovrel提示："};
inline constexpr MessageText kMsgNoMachineCodeOnClipboard{"剪贴板上没有可读的机器码。", 0, "Kovrel提示："};
// "64 位代码" with an engine library that has no 64-bit entries (DisasmEx, AssembleEx).
inline constexpr MessageText kMsgNoCode64{"引擎库不支持 64 位代码。", 0, "Kovrel提示："};

// "设置基址…": the question asked for the base address.
inline constexpr std::string_view kAskBaseTitle = "设置基址";
inline constexpr std::string_view kAskBasePrompt = "十六进制基址（空：不用基址）：";

// The timed box when the engine library cannot be loaded.
inline constexpr std::string_view kEngineLoadFailedText = "Kovrel：加载汇编库失败！";
inline constexpr std::string_view kEngineLoadFailedTitle = "提示信息";
inline constexpr int kEngineLoadFailedMilliseconds = 3000;

// ---- captions
inline constexpr std::string_view kApplicationName = "Kovrel";
inline constexpr std::string_view kVersionLabel = "版本号：";
using core::kApplicationVersionText;
inline constexpr int kVersionCaptionSpaces = 50;
// The About item's caption: the authors' credit and a contact entry, five spaces apart.
inline constexpr std::string_view kCreditAuthors = "Kovrel 由 Kovrel 开发组编写";
inline constexpr std::string_view kCreditContact = "联系：kovrel-dev@users.invalid";
inline constexpr int kAboutMilliseconds = 6000;

// ---- label texts
inline constexpr std::string_view kCountPrefix = "共：";
inline constexpr std::string_view kBytesSuffix = " 字节";
inline constexpr std::string_view kLinesSuffix = " 行";

}  // namespace kovrel::app
