#pragma once
// What the local meeting demonstration measures in pictures: a time stamp
// drawn as a row of square cells that survives a lossy codec, read back
// from a rebuilt frame, and the PSNR between two frames.
// Frames here are rows of 32-bit pixels, bytes B,G,R,A, `width` pixels a row.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/canvas.h"

// A white and a black guard cell, 32 bits most significant first (white is
// 1), then a parity cell (white when the number of ones is odd).
struct StampLayout {
  static constexpr int kCell = 12;
  static constexpr int kCells = 2 + 32 + 1;
  static constexpr int kWidth = kCells * kCell;
  static constexpr int kHeight = kCell;
};

// Draws the stamp with its top-left corner at (x, y).
void DrawStamp(vz::Canvas& canvas, int x, int y, uint32_t value);

// Reads a stamp whose top-left corner is at (x, y) of the frame; false when
// it lies outside, the guards are not told apart or the parity is wrong.
bool ReadStamp(const uint8_t* bgra, int width, int height, int x, int y, uint32_t* value);

// The PSNR of the R, G and B channels of two frames of `pixels` pixels, in
// dB; kIdenticalPsnr when they are the same.
inline constexpr double kIdenticalPsnr = 99.0;
double FramePsnr(const uint8_t* a, const uint8_t* b, size_t pixels);

// A PSNR as a report shows it: "identical" from kIdenticalPsnr up (and for
// an infinite one), else the figure with one decimal and "dB".
std::string PsnrText(double psnr);

// One read of the attendee's frame: the update's sequence number and the
// clock's time its stamp showed (cut to 32 bits).
struct FrameRead {
  uint32_t sequence = 0;
  uint32_t stamp = 0;
};

// The clock's changes drawn (at `drawn_ms`, each showing its own time as the
// stamp, cut to 32 bits) from `since_ms` until `settle_ms` before `until_ms`
// (later ones may still be on their way), and how many of those the
// attendee's frame showed (`reads`, in the order read, repeats allowed: an
// update that shows part of a change, or the same time again, is no screen of
// its own). A change not seen whose time lies between two reads that skipped
// updates (sequence numbers missing between them) may have been shown by an
// update no read saw, the reader held up: counted as `between_reads`, not
// known to be lost. One not seen between two reads of updates in a row was
// never shown.
struct ScreensShown {
  size_t drawn = 0;
  size_t shown = 0;
  size_t between_reads = 0;  // of drawn - shown
};
ScreensShown CountScreensShown(const std::vector<uint64_t>& drawn_ms, const std::vector<FrameRead>& reads,
                               uint64_t since_ms, uint64_t until_ms, uint64_t settle_ms);
