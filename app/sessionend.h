// The ends of a session that are not the user's own close: a termination signal
// (SIGTERM, SIGHUP, SIGINT) and the session manager's request to keep the work. Both
// keep the recovery journal and ask nothing.
#pragma once

namespace tavolin {

class TfMain;

// Routes the signals through a pipe to the window's endSession on the UI thread, and
// the session manager's commitDataRequest to its commitSession.
void EndSessionOnSignals(TfMain& window);

} // namespace tavolin
