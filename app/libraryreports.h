#pragma once
// The program's words for what the library reports (no terminal to take, a collection fault),
// with the program's exit statuses.

/// Installs the program's reports in the library; main does so before the library runs.
void installLibraryReports() noexcept;
