#pragma once
// The area table's order: an exchange pass over the upper-cased names, then an
// exchange pass over the groups. The result is ordered by group; within a
// group names are in order only where the group pass left them so.
#include "EchoAreaRecord.h"

#include <functional>
#include <vector>

// `yieldPoint` is called where the message loop may run: after an exchange of
// the name pass made while the (1-based) outer index is a multiple of 10, and
// after every exchange of the group pass. It may throw to abandon the sort;
// the table is then left as it was.
void SortEchoAreas(std::vector<EchoAreaRecord> &areas, const std::function<void()> &yieldPoint);
