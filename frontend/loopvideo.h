#pragma once
#include <cstdint>
#include <string>

// The graphics output chain as the main loop drives it once per frame: the
// pixel sink, the stages behind it, the border picture, screenshots and the
// full-screen frame-rate text. The renderer itself is the machine's (the
// loop calls its skipframe, present and drawlcdoff directly). The base
// class is "no picture output", which is what the loop uses until the
// window gives it the real chain, and what tests drive.
class tloopvideo {
 public:
  virtual ~tloopvideo() = default;

  // After every emulated frame: the sink's frameend, then the chain's
  // per-frame step (unlocking the stages so they scale and blend).
  virtual void frameend() {}
  // Presenting waits for the display's vertical blank.
  virtual bool vsyncactive() { return false; }
  // The output lost its picture (mode or window change); asking clears it.
  virtual bool needsrepaint() { return false; }
  // How many surfaces the output cycles through.
  virtual int buffercount() { return 1; }

  // Chooses the border picture again (settings, SGB border, mode changed).
  virtual void rereadborder() {}
  // Paints the chosen border around the screen (full screen only).
  virtual void paintborder() {}

  // Writes the current picture to the next numbered screenshot file and
  // returns the counter after the increase. Throws std::exception with the
  // reason when the file cannot be written.
  virtual int savescreenshot() { return 0; }

  // The frame-rate text for the full-screen overlay; shown for as many
  // frames as the output needs. Ignored when there is no overlay (the
  // output is not full screen).
  virtual void showfps(const std::string& text) { (void)text; }
  // Draws that text into the frame just finished (drawn frames only,
  // before frameend).
  virtual void drawfps() {}

  // The debug overlays draw whole lines of the frame just finished, as the
  // renderer does: `overlaywidth` palette indices for line y (0 to
  // overlayheight - 1), or nullptr when the line cannot be drawn. Only
  // between the renderer's lines and frameend; a line's earlier contents
  // are not kept, so every pixel must be written.
  static constexpr int overlaywidth = 160;
  static constexpr int overlayheight = 144;
  virtual uint8_t* overlayline(int y) {
    (void)y;
    return nullptr;
  }
  // The overlays draw with the fixed colours every output palette holds:
  // index 0 black, 250 green and 255 white.
  static constexpr uint8_t overlayblack = 0;
  static constexpr uint8_t overlaygreen = 250;
  static constexpr uint8_t overlaywhite = 255;
};
