package com.sun.midp.midletsuite;

import java.io.IOException;

/** Reads one entry of a JAR file of the running suite. */
public class JarReader {
    private JarReader() {
    }

    public static byte[] readJarEntry(String jarName, String entryName) throws IOException {
        if (jarName == null || entryName == null) {
            throw new IOException("can't get jar entry");
        }
        return readJarEntry0(jarName, entryName);
    }

    private static native byte[] readJarEntry0(String jarName, String entryName) throws IOException;
}
