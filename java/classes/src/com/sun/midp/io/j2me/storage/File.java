package com.sun.midp.io.j2me.storage;

import java.io.IOException;

/** Names of the running suite's storage folder: its root, look-ups, renames, listing. */
public class File {
    private File() {
    }

    /** The folder the suite's stores live in, ending with '/'; null without a suite. */
    public static String getStorageRoot() {
        return initStorageRoot();
    }

    public static boolean exists(String name) {
        return storageExists(name);
    }

    public static void rename(String oldName, String newName) throws IOException {
        renameStorage(oldName, newName);
    }

    public static void delete(String name) throws IOException {
        deleteStorage(name);
    }

    public static int getBytesAvailableForFiles() {
        return availableStorage();
    }

    /** The first file of the root whose path starts with the prefix; one listing at a time. */
    public static String firstFileThatStartsWith(String prefix) {
        return getFirstFileThatStartsWith(prefix);
    }

    public static String nextFileThatStartsWith(String prefix) {
        return getNextFileThatStartsWith(prefix);
    }

    private static native String initStorageRoot();

    private static native boolean storageExists(String name);

    private static native void renameStorage(String oldName, String newName) throws IOException;

    private static native void deleteStorage(String name) throws IOException;

    private static native int availableStorage();

    private static native String getFirstFileThatStartsWith(String prefix);

    private static native String getNextFileThatStartsWith(String prefix);
}
