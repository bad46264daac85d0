// Names of the window's controls and popup menus that code reaches by name. The design
// table and every layer above it take them from here. Names stay UTF-8: they are never shown.
#pragma once

#include <string_view>

namespace kovrel::design {

// ---- controls
inline constexpr std::string_view kAssemblyBox = "编辑框1汇编";
inline constexpr std::string_view kMachineCodeBox = "编辑框2机器码";
inline constexpr std::string_view kLineCountLabel = "标签13";
inline constexpr std::string_view kByteCountLabel = "标签14";
inline constexpr std::string_view kAssembleButton = "按钮1汇编";
inline constexpr std::string_view kDisassembleButton = "按钮2反汇编";
inline constexpr std::string_view kShowTextButton = "按钮1转换汉字";
inline constexpr std::string_view kDecimalRadio = "单选框1十进制";
inline constexpr std::string_view kHexRadio = "单选框2十六进制";
inline constexpr std::string_view kHiddenDisassembleButton = "按钮8";
inline constexpr std::string_view kListView = "超级列表框";
inline constexpr std::string_view kCodeEditor = "代码编辑框";
inline constexpr std::string_view kFontChooser = "通用对话框1";
inline constexpr std::string_view kRegisterPicker = "寄存器";
inline constexpr std::string_view kFontButton = "按钮1字体";
inline constexpr std::string_view kSaveSchemeButton = "按钮3保存色";
inline constexpr std::string_view kDefaultSchemeButton = "按钮4默认";
inline constexpr std::string_view kUndoSchemeButton = "按钮5撤销";

// ---- popup menus and their items (items are named by caption)
inline constexpr std::string_view kAssemblyMenuName = "菜单";  // right click on the assembly box
inline constexpr std::string_view kListMenuName = "菜单2";     // right click on the list
inline constexpr std::string_view kItemUpperCase = "到大写";
inline constexpr std::string_view kItemLowerCase = "到小写";
inline constexpr std::string_view kItemPaste = "粘贴";
inline constexpr std::string_view kItemCopySelection = "复制被选择文本";
inline constexpr std::string_view kItemDeleteAll = "全部删除";
inline constexpr std::string_view kItemCheckUpdate = "检测升级";
inline constexpr std::string_view kItemAbout = "关于";
inline constexpr std::string_view kItemClearList = "清空";
inline constexpr std::string_view kItemCopyDecimal = "机器码十进制";
inline constexpr std::string_view kItemCopyHex = "机器码十六进制";
inline constexpr std::string_view kItemCopyCommand = "汇编代码";
// Added after a separator in each menu, and the machine-code box's own menu.
inline constexpr std::string_view kMachineCodeMenuName = "菜单3";  // right click on the machine-code box
inline constexpr std::string_view kItemSetBase = "设置基址…";
inline constexpr std::string_view kItemShortest = "最短编码";
// After one more separator in the assembly box's menu: 64-bit code for 汇编 and 反汇编.
inline constexpr std::string_view kItemCode64 = "64 位代码";
inline constexpr std::string_view kItemCopyAs = "复制为 ›";
inline constexpr std::string_view kItemCopyBoxSignature = "复制特征码 ›";
inline constexpr std::string_view kItemCopyListSignature = "复制特征码";
inline constexpr std::string_view kItemPasteMachineCode = "粘贴为机器码";

}  // namespace kovrel::design
