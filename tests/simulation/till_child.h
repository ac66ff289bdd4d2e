#pragma once

#include <QString>

namespace corvel::sim {

// The till as the simulation runs it: the program's own start (PosStartup, the main window on the offscreen
// platform) over a support folder that outlives the process, driven one operation at a time over a pipe.
//
//   simulation_tests --child --support <dir> --documents <dir> --name <A|B> [--timeout-scale <x>]
//                    [--employee <id> --pin <pin>] [--answer <seed>]
//
// It reads one JSON line per operation on its standard input ({"op": ..., "seed": ..., ...}) and writes one JSON
// line per event on the descriptor its standard output had at start (everything else the process prints goes to
// standard error): {"ev": "ready"|"done"|"start_failed"|"exit", "report": {...}}.
int runTillChild(int argc, char** argv);

// The spool of the till's receipt printer, under its documents folder: the name of every job the printer took, one a
// line (a receipt's is its reference and its document type).
QString spoolPath(const QString& documents);

}  // namespace corvel::sim
