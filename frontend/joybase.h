#pragma once

// An input device read by codes: keyboard keys (Windows virtual-key codes)
// or the inputs of one game controller. Read once per frame with poll, then
// asked about single codes.
class tjoybase {
 public:
  virtual ~tjoybase() = default;

  virtual void poll() = 0;
  virtual bool isdown(int code) = 0;
  virtual int codecount() = 0;
};
