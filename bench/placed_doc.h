// Elements built for edits given the positions the service would give them,
// so that a bench can hold them as a Doc it read.
#pragma once

#include <cstdint>

#include "base/text.h"
#include "google/document.h"

namespace skrib::bench {

// A table takes one position for its start, each row and cell one, and one
// for its end.
inline void place(google::StructuralElement& e, int64_t& pos) {
  e.StartIndex = pos;
  if (e.Table) {
    ++pos;
    for (auto& row : e.Table->Rows) {
      row.StartIndex = pos++;
      for (auto& cell : row.Cells) {
        cell.StartIndex = pos++;
        for (auto& inner : cell.Content) place(inner, pos);
        cell.EndIndex = pos;
      }
      row.EndIndex = pos;
    }
    ++pos;
  } else if (e.Paragraph) {
    for (auto& pe : e.Paragraph->Elements) {
      pe.StartIndex = pos;
      pos += Utf16Length(pe.TextRun->Content);
      pe.EndIndex = pos;
    }
  }
  e.EndIndex = pos;
}

}  // namespace skrib::bench
