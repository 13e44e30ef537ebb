// The application class's one addition: the network-activity indicator as a counted resource.
//
// Each setNetworkActivityIndicatorVisible(true) is one more user of the indicator and each (false)
// one user fewer; the call never sets an absolute state. It returns at once from any thread; the
// count changes on the main queue in call order, the indicator shows while the count is above 0,
// and surplus "fewer" calls are absorbed at 0 (the next "more" shows it again).
#pragma once

class MobileMail {
public:
    static void setNetworkActivityIndicatorVisible(bool visible);
    // The number of callers that want the indicator now (main queue).
    static int networkActivityIndicatorCount();
};
