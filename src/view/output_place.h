// Where mirzel-view may put the file of -o OUT: a new name, or a regular
// file that is none of the files it reads and none of a board's own
// (MIRZEL.CFG, and the logs that MIRZEL.CFG names); never a link, a
// device, a FIFO, a socket or a directory, which the rename would replace.
#ifndef MIRZEL_VIEW_OUTPUT_PLACE_H_
#define MIRZEL_VIEW_OUTPUT_PLACE_H_

#include <string>
#include <vector>

namespace mirzel {

// Why the entry `base` of the directory `dir` (a descriptor) may not take
// the output, in words that follow "OUT: " ("it is a FIFO; ..."); empty
// when it may. `inputs` are the files the view reads ("-" for standard
// input). A board is the current directory and the directory `dir`: the
// MIRZEL.CFG of each, and every log path it names, as a run there takes
// it, whether the log exists yet or not.
std::string output_refusal(int dir, const std::string& base,
                           const std::vector<std::string>& inputs);

}  // namespace mirzel

#endif  // MIRZEL_VIEW_OUTPUT_PLACE_H_
