#pragma once
// VB's Format for the tool's text patterns, which common's Format does not take: quoted
// literals, "#" digit placeholders for a whole number, "@" character placeholders for a text.
//   - Text in double quotes is copied without its quotes; any other character stands as it is.
//   - "#": the number's digits (a minus sign in front of a negative one) take the place of the
//     run of "#" characters; the digits are never cut.
//   - "@": the text fills the placeholders from the right, blanks fill those left over at the
//     left; a longer text is shown whole.
#include <QString>
#include <cstdint>

namespace PelmoraConfig {

QString FormatNumberText(int64_t Value, const QString& Pattern);
QString FormatCharText(const QString& Value, const QString& Pattern);

} // namespace PelmoraConfig
