// --identify: what the saved image is, as msxdump-info finds it in the databases, in a
// few lines at the end of the run.
//
// msxdump runs msxdump-info from its own folder and reads the JSON document that
// msxdump-info --json prints. The dump needs none of it: the identification starts only
// after the image is saved and its exit status decided, a missing or failing
// msxdump-info costs one line on standard error, and a run without --identify (or
// --verify) never looks for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ImageVerdict {
  enum class Outcome {
    known,        // a database lists the image, or a ROM found in it
    unknown,      // databases were read, and none lists it
    no_database,  // msxdump-info found no database to look in
    failed,       // msxdump-info could not be run, or said nothing readable: problem says why
  };
  Outcome outcome = Outcome::failed;
  std::string problem;
  std::string title;      // of the best match
  std::string grade;      // good, alternative, modified or bad
  std::string reason;     // what set the grade, as the database says it
  std::string databases;  // where the grade comes from, "DAT Demo" or "openMSX, MAME msx1_cart"
  std::uint64_t size = 0; // the matched ROM's size
  std::uint64_t offset = 0;  // where in the image it was found
  std::string mapper;     // openMSX's name of the mapper; empty: none given
  bool mapper_guessed = false;  // the mapper is guessed from the image, as openMSX guesses it
  int database_count = 0;
};

// The verdict that msxdump-info's --json document for one image gives.
ImageVerdict read_image_verdict(std::string_view document);

// The lines the run ends with, each ending in a line feed; empty for a failure, which
// identification_problem words for standard error.
std::string image_verdict_text(const ImageVerdict& verdict);

// "msxdump: the image could not be identified: ...; run: msxdump-info NAME" and its line feed.
std::string identification_problem(const ImageVerdict& verdict, const std::string& image);

// Runs msxdump-info from msxdump's own folder on the image, with the DAT files given
// (--dat), and reads its verdict.
ImageVerdict identify_image(const std::string& image, const std::vector<std::string>& dats);

// The platform's part (identify_image_posix.cpp, identify_image_win32.cpp): runs the
// program of that name from the folder of the running program, with the arguments,
// standard input empty and standard error shared, and gives its standard output and exit
// status; false with problem when it cannot be started.
bool run_program_beside(const char* name, const std::vector<std::string>& arguments, std::string& output,
                        int& status, std::string& problem);
