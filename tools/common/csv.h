// CSV text for the demo-data tools: fields separated by ',', a field may be quoted with '"'
// (a doubled '"' inside stands for one, and line ends inside are kept); rows end at LF (a CR
// before it is dropped). A final row without LF counts; empty lines are rows of one empty field.
#pragma once
#include <string>
#include <vector>

namespace csv {

using Rows = std::vector<std::vector<std::string>>;

// False with "line N: ..." when a quote is not closed or text follows a closing quote.
// lines (optional) receives the line each row starts on.
bool Parse(const std::string& text, Rows* rows, std::string* error, std::vector<int>* lines = nullptr);

}  // namespace csv
