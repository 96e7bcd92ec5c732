// The field editor: one single-line field edited in place.
#pragma once
#include <string>

namespace zob {

void GetField(int& row, int& col, int& length, std::string& type, int& fill, int& editAttr,
              int& doneAttr, int& startMode, int& insertCursor, int& overwriteCursor, int& mouse,
              int& beep, std::string& value, std::string& result, std::string& exitKey);

}  // namespace zob
