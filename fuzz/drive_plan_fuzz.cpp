// The drive plan: any first and last drive and any answers of the drives
// give a range inside the disk window, sums of the drives that measured, and
// no measurement past an explicit range.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "model/drive_plan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::string first(1, static_cast<char>(data[0]));
  const std::string last = data[1] % 3 == 0 ? std::string() : std::string(1, static_cast<char>(data[1]));
  size_t next = 2;
  int64_t sum = 0;
  int asked = 0;
  const zob::DrivePlan plan = zob::PlanDrives(first, last, [&](std::string_view drive) {
    if (drive.size() != 1) std::abort();
    if (!last.empty() && drive[0] > last[0]) std::abort();  // past the range
    ++asked;
    const uint8_t b = next < size ? data[next++] : 0;
    const auto status = static_cast<zob::DriveStatus>(static_cast<int>(b % 5) - 1);
    const int64_t total = status == zob::DriveStatus::kReady ? int64_t{b} << 30 : 0;
    const int64_t free = total / 3;
    if (status == zob::DriveStatus::kReady) sum += total - free;
    return zob::DriveSpace{status, total, free, total - free};
  });
  if (plan.span < -1 || plan.span >= zob::kDiskWindowDrives) std::abort();
  if (plan.lastDrive.size() != 1) std::abort();
  if (plan.usedBytes != sum || asked > zob::kDiskWindowDrives) std::abort();
  if (last.empty() && plan.lastDrive[0] != static_cast<char>(first[0] + plan.span)) std::abort();
  return 0;
}
