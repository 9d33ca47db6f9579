/*
 * Builds the text shown for a failed step. ErrorReport::Text passes its own description, location
 * and step to FormatErrorReport, which joins them in a fixed order; the error number and source
 * stay out of the text.
 */
#include "platform/core/ErrorReport.h"

#include "platform/core/BuildSettings.h"

namespace jx {

std::string FormatErrorReport(const std::string& description, const std::string& location,
                              int step) {
  std::string text = description;
  text += "\r\n";
  text += "in Juxtaplex2017/04/05.";
  text += location;
  text += " ";
  text += "at line ";
  text += std::to_string(step);
  text += "\r\r";
  text += "Please email screenshot of this message to ";
  text += settings::kSupportEmail;
  return text;
}

std::string ErrorReport::Text() const {
  return FormatErrorReport(description, location, step);
}

}  // namespace jx
