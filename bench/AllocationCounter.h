#pragma once

// Heap allocations of the whole program so far, counted by a replaced global operator new.
// A benchmark that lists AllocationCounter.cpp among its sources gets the count.
long AllocationCount();
