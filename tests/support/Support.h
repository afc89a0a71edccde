#pragma once
// Test helpers shared by the test programs; each helper has its own header in this folder.
