/*
 * Turns an error code into text by searching a small fixed table, and keeps the number in the
 * result either way, so that a code missing from the table can still be identified in a message.
 */
#include "ErrorNames.h"

namespace effecthost {

std::string DescribeError(PF_Err err) {
  static const struct {
    PF_Err code;
    const char* name;
  } kNames[] = {
      {PF_Err_NONE, "PF_Err_NONE"},
      {PF_Err_OUT_OF_MEMORY, "PF_Err_OUT_OF_MEMORY"},
      {PF_Err_INTERNAL_STRUCT_DAMAGED, "PF_Err_INTERNAL_STRUCT_DAMAGED"},
      {PF_Err_INVALID_INDEX, "PF_Err_INVALID_INDEX"},
      {PF_Err_UNRECOGNIZED_PARAM_TYPE, "PF_Err_UNRECOGNIZED_PARAM_TYPE"},
      {PF_Err_INVALID_CALLBACK, "PF_Err_INVALID_CALLBACK"},
      {PF_Err_BAD_CALLBACK_PARAM, "PF_Err_BAD_CALLBACK_PARAM"},
      {PF_Interrupt_CANCEL, "PF_Interrupt_CANCEL"},
      {PF_Err_CANNOT_PARSE_KEYFRAME_TEXT, "PF_Err_CANNOT_PARSE_KEYFRAME_TEXT"},
  };
  // The first match wins, so order would matter if two constants shared a value.
  for (const auto& entry : kNames) {
    if (entry.code == err) {
      return std::string(entry.name) + " (" + std::to_string(err) + ")";
    }
  }
  return "unknown error (" + std::to_string(err) + ")";
}

}  // namespace effecthost
