package com.sun.midp.midlet;

import javax.microedition.midlet.MIDletStateChangeException;

/** The state changes of one MIDlet, as the scheduler calls them. */
public interface MIDletPeer {
    void startApp() throws MIDletStateChangeException;

    void pauseApp();

    void destroyApp(boolean unconditional) throws MIDletStateChangeException;
}
