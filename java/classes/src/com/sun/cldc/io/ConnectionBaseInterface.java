package com.sun.cldc.io;

import java.io.IOException;

import javax.microedition.io.Connection;

/** What Connector asks of a protocol class: open the part of the name after the scheme. */
public interface ConnectionBaseInterface {
    public Connection openPrim(String name, int mode, boolean timeouts) throws IOException;
}
