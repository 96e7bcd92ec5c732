// The presenter: time and bytes sent for a frame that changes every cell,
// for one that moves a menu highlight, and for one that changes one cell.
#include <benchmark/benchmark.h>

#include <string>

#include "console/term_renderer.h"

namespace {

using zob::Cell;
using zob::Screen;

// A busy screen: text in several colours, frames and a shadow.
Screen BusyScreen(uint8_t salt) {
  Screen s;
  for (int r = 1; r <= zob::kRows; ++r)
    for (int c = 1; c <= zob::kCols; ++c) {
      // Cells are numbered from 0 along the rows, so a salt of 1 moves each letter on by one, Z
      // going back to A.
      const int i = (r - 1) * zob::kCols + (c - 1);
      uint8_t ch = static_cast<uint8_t>('A' + (i + salt) % 26);
      if (r % 6 == 0) ch = 0xC4;
      // The column test comes second, so a cell where both frames cross holds 0xB3.
      if (c % 20 == 0) ch = 0xB3;
      // Left of column 40 the salt turns 0x31 into 0x41; from column 40 on the attribute depends
      // on the row alone, 0x1E to 0x20.
      const uint8_t attr = static_cast<uint8_t>(c < 40 ? 0x31 + (salt & 1) * 0x10 : 0x1E + (r % 3));
      s.at(r, c) = Cell{ch, attr};
    }
  return s;
}

void BM_WholeScreenChange(benchmark::State& state) {
  zob::TermRenderer renderer(zob::RenderCaps{static_cast<int>(state.range(0)), true, zob::kCols, {}, {}});
  const Screen a = BusyScreen(0), b = BusyScreen(1);
  zob::CursorState cursor;
  std::string out;
  // Frame a is rendered before the timing starts and flip begins false, so the first timed frame
  // is b and each later one differs from the frame before it.
  renderer.Render(a, cursor, out);
  size_t bytes = 0;
  bool flip = false;
  for (auto _ : state) {
    out.clear();
    renderer.Render(flip ? a : b, cursor, out);
    flip = !flip;
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_frame"] =
      benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_WholeScreenChange)->Arg(16)->Arg(8)->Arg(0);

void BM_HighlightMove(benchmark::State& state) {
  zob::TermRenderer renderer;
  Screen s = BusyScreen(0);
  zob::CursorState cursor;
  std::string out;
  renderer.Render(s, cursor, out);
  size_t bytes = 0;
  int row = 5;
  for (auto _ : state) {
    // A 30-cell bar moves down one row, wrapping round inside rows 5 to 20.
    const int next = row == 20 ? 5 : row + 1;
    // The old row gets back 0x31, the attribute BusyScreen(0) gave columns 10 to 39, and the next
    // row gets the bar. The first pass changes 30 cells, as row 5 had no bar yet; later passes
    // change 60.
    for (int c = 10; c < 40; ++c) {
      s.at(row, c).attr = 0x31;
      s.at(next, c).attr = 0x70;
    }
    row = next;
    out.clear();
    renderer.Render(s, cursor, out);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_frame"] =
      benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_HighlightMove);

void BM_OneCellChange(benchmark::State& state) {
  zob::TermRenderer renderer;
  Screen s = BusyScreen(0);
  zob::CursorState cursor;
  cursor.visible = true;
  cursor.row = 12;
  cursor.col = 30;
  std::string out;
  renderer.Render(s, cursor, out);
  size_t bytes = 0;
  bool flip = false;
  for (auto _ : state) {
    // Column 40 starts as the frame character 0xB3, so the first pass writes y over it and later
    // passes alternate x and y. Every frame therefore has exactly one changed cell, away from the
    // cursor at column 30.
    s.at(12, 40).ch = flip ? 'x' : 'y';
    flip = !flip;
    out.clear();
    renderer.Render(s, cursor, out);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_frame"] =
      benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_OneCellChange);

void BM_UnchangedFrame(benchmark::State& state) {
  zob::TermRenderer renderer;
  const Screen s = BusyScreen(0);
  zob::CursorState cursor;
  std::string out;
  renderer.Render(s, cursor, out);
  // Neither the screen nor the cursor changes after the first render, so this times a call that
  // has nothing new to show.
  for (auto _ : state) {
    out.clear();
    renderer.Render(s, cursor, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_UnchangedFrame);

}  // namespace

BENCHMARK_MAIN();
