package com.sun.midp.lcdui;

/** Who takes the events the reader thread reads. */
public interface EventListener {
    void keyEvent(int kind, int keyCode);

    void commandEvent(int command);

    void timerEvent(int type);
}
