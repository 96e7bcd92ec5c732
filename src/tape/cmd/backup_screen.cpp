// A back-up's screen: its figures while tar runs and the lines it ends
// with.
#include "tape/cmd/backup_run.h"

#include "tape/format/error.h"
#include "tape/format/figures.h"
#include "tape/format/label.h"
#include "tape/format/tar_names.h"
#include "tape/io/skip_list.h"

namespace zobtape {
namespace {

// What is left of a back-up at this rate, once the estimate of the whole
// is done.
std::string TimeLeft(uint64_t done, double rate, const Estimate* estimate) {
  if (!estimate || !estimate->Done() || rate <= 0) return "estimating...";
  const uint64_t total = estimate->Bytes();
  const std::string left =
      total > done ? Duration(static_cast<double>(total - done) / rate) : std::string("almost done");
  return left + "  (" + WithCommas(total / 1048576) + " MB in all)";
}

}  // namespace

// Of the tar stream, which the estimate and the time left count in.
uint64_t BackupRun::TarBytesSoFar() const { return sink_ ? sink_->TarBytes() : written_; }

// What is on the cartridge so far, as whatever takes tar's archive counts
// it (a file's size, else what tar listed).
uint64_t BackupRun::WrittenSoFar() const {
  if (sink_) return sink_->WrittenBytes();
  if (toTape_) return toTape_->Bytes();
  if (tapeParts_) return tapeParts_->Bytes();
  const long long w = medium_->WrittenSoFar();
  return w >= 0 ? static_cast<uint64_t>(w) : w_.listedBytes;
}

void BackupRun::Draw(bool final) {
  written_ = WrittenSoFar();
  const uint64_t done = TarBytesSoFar();
  const double secs = std::chrono::duration<double>(Clock::now() - start_).count();
  const double rate = secs > 0.2 ? static_cast<double>(done) / secs : 0;
  s_.Figure(kRowBytes, "Bytes written", WithCommas(written_) + " ");
  s_.Figure(kRowFiles, "Files", WithCommas(w_.files));
  s_.Figure(kRowRate, "Rate", rate > 0 ? Rate(rate) : std::string("-"));
  if (final)
    s_.Figure(kRowLeft, "Time taken", "done in " + Duration(secs));
  else
    s_.Figure(kRowLeft, "Time left", TimeLeft(done, rate, estimate_.get()));
  if (sink_ && done > 0)
    s_.Figure(kRowCompression, "Compression (zstd)",
              WithCommas(done / 1048576) + " MB of tar to " + WithCommas(written_ / 1048576) + " MB (" +
                  CompressionRatio(written_, done) + ")");
  s_.Row(kRowNow, final ? std::string() : "  " + Shorten(UnquoteTarName(w_.lastName), 76));
  s_.Row(kRowSkipped, w_.skipped.empty()
                          ? std::string()
                          : "  Files that could not be read: " + WithCommas(w_.skipped.size()));
  s_.Flush();
}

int BackupRun::Report() {
  std::string status3 = std::string("  Drive ") + t_.letter + ": backed up.";
  if (!w_.skipped.empty()) {
    int row = kRowNotes;
    try {
      if (!link_) AddToSkipList(t_.dir, w_.skipped);
    } catch (const TapeError& e) {
      s_.Row(row++, "  " + Shorten(e.what(), 76));
    }
    status3 = "  Drive " + std::string(1, t_.letter) + ": backed up; " + WithCommas(w_.skipped.size()) +
              (w_.skipped.size() == 1 ? " file" : " files") + " could not be read (see SkipList.txt)";
    for (const auto& p : w_.skipped) {
      if (row >= kRowLast) break;
      s_.Row(row++, "  skipped: " + Shorten(p, 67));
    }
  }
  s_.Row(kRowStatus, Shorten(status3, 80));
  s_.MoveTo(kRowLast, 1);
  s_.Flush();
  return kExitDone;
}

}  // namespace zobtape
