#pragma once

#include <QString>
#include <cstdio>
#include <string>

#include "run/run_context.h"
#include "run/run_options.h"
#include "batch/batch_run.h"
#include "batch/destination_policy.h"

namespace sw {

// Converts the pictures and folders named on the command line without any window: the
// settings in force (or --settings), overridden by the run's options, the destination policy,
// a TBatchRun, and an account of every file: one line per converted file on out, every skip
// and failure on err, and with --report one JSON line per file. Returns the exit status: 0 when
// every listed picture was converted (a dry run: would be) within the limit, 1 otherwise or
// when a signal stopped the run.
//
// ask answers the question about an existing destination when the policy is "ask"; without it
// such a file is skipped. Writes no settings file except the counter of numbered names (and,
// for a plain "/Auto=1" run, the choice of settings file in the master settings file).
int RunUnattended(const ParsedArguments& arguments, RunContext context,
                  const TDestinationPolicy::Asker& ask, std::FILE* out = stdout,
                  std::FILE* err = stderr);

// One JSON object (no line break) for a file's result: source, destination, status, bytes,
// quality, width, height, fits, downscaled, reason, warnings, ms. File names keep their bytes:
// a byte that is not UTF-8 is written as the escape \udcXX of its lone surrogate.
std::string ReportLine(const BatchFileResult& result);

}  // namespace sw
