// A private X server for the display tests: Xvfb on a display number it picks
// itself (-displayfd), stopped when the object goes.
#pragma once

#include <sys/types.h>

#include <string>

namespace win32test {

class PrivateXServer {
 public:
  PrivateXServer() = default;
  ~PrivateXServer();
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  // Starts Xvfb with a width x height x 24 screen (1280 x 1024 unless given) and
  // waits (up to 15 s) until it names its display. False with why set when Xvfb is
  // not installed (missing set too) or did not start.
  bool Start(std::string* why, bool* missing, int width = 1280, int height = 1024);
  // ":N" once started.
  const std::string& Name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace win32test
