// zob-tape's commands, each from its operands (the words after the command
// name) to its exit status. Each one that uses the drive holds it locked.
#pragma once
#include <string>
#include <vector>

namespace zobtape {

struct BackupRequest {
  bool append = false, modified = false;
  std::vector<std::string> operands;  // drive letter, set number
};

int Check();
int Backup(const BackupRequest& request);
int Verify(const std::vector<std::string>& operands);
int List(const std::vector<std::string>& operands);
int ListTree(const std::vector<std::string>& operands);  // list --all
int Restore(const std::vector<std::string>& operands);
int LabelCommand(const std::vector<std::string>& operands);
int Status(const std::vector<std::string>& operands);
int Insert(const std::vector<std::string>& operands);
int Eject(const std::vector<std::string>& operands);

}  // namespace zobtape
