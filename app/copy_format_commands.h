// Copying machine code for other tools: the machine-code box's bytes in a copy format or as
// a wildcard signature ("复制为 ›", "复制特征码 ›"), and the list's rows from the selected
// one to the end as a signature ("复制特征码"); and back: "粘贴为机器码" reads those formats
// from the clipboard.
#pragma once

#include "app/app_context.h"
#include "app/byte_formats.h"
#include "app/signature.h"

namespace kovrel::app {

// The box's bytes as 反汇编's engine listing reads them (strictly, then as hex text).
Bytes machineCodeBoxBytes(AppContext& context);
void copyMachineCodeAs(AppContext& context, ByteFormat format);
void copyMachineCodeSignature(AppContext& context, SignatureFormat format);
// The hex columns of the rows from the selected one on, as an aob signature; nothing is
// copied when no row is selected.
void copyListSignature(AppContext& context);
// The clipboard's bytes in any copy format (not base64 unless marked) replace the box's text,
// written in the box's current form (十进制 or 十六进制). Text that none of them reads leaves
// the box as it is and says so.
void pasteMachineCode(AppContext& context);

}  // namespace kovrel::app
