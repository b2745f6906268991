// The page files in the working directory: loading at power-on and the all-or-nothing save.
//
// A save writes every file as "<name>.tmp", flushes each to disk, then commits by renaming a
// flushed marker ("page_files.commit", listing the files) into place, and only then renames
// the temporary files over the real ones and removes the marker. The next start finishes a
// committed save (the marker is there) or discards an uncommitted one, so a kill at any
// moment leaves either the set before the save or the set after it.
//
// Runs on the phone fiber thread (power-on, shutdown); nothing else touches these files.
#pragma once

#include <cstddef>
#include <cstdint>

struct PageFile {
  const char* name;           // "pmm_page_3" and the like
  const std::uint8_t* data;
  std::size_t size;
};

inline constexpr const char* kPageFilesMarker = "page_files.commit";

// Finishes or discards an interrupted save. Call once before loading.
void page_files_recover();

// Reads a page file into data; false when it does not exist. A file shorter than size fills
// the rest with 0xFF (and is reported); bytes beyond size are ignored.
bool page_file_load(const char* name, std::uint8_t* data, std::size_t size);

// Writes the files as one set. False (reported) when any step failed; the set on disk is then
// the one before the save.
bool page_files_save(const PageFile* files, std::size_t count);

// Test seam: called before every step of a save (each write, flush, rename, removal) with its
// running number from 0; a crash test ends the process there.
void page_files_step_hook_set(void (*hook)(int step));
