package com.sun.midp;

/** Implementation properties of the handset, then its system properties. */
public class Configuration {
    private Configuration() {
    }

    public static String getProperty(String key) {
        if (key == null) {
            return null;
        }
        return getProperty0(key);
    }

    private static native String getProperty0(String key);
}
