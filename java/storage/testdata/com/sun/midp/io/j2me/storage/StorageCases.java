package com.sun.midp.io.j2me.storage;

import java.io.IOException;

/** Prints what the storage natives answer, one line per case. */
public class StorageCases {
    static String root;

    interface Case {
        String run() throws IOException;
    }

    static void check(String label, Case c) {
        String out;
        try {
            out = c.run();
        } catch (IOException e) {
            out = "IOException " + e.getMessage();
        } catch (RuntimeException e) {
            out = e.getClass().getName();
        }
        System.out.println(label + ": " + out);
    }

    static int openFile(String name, int mode) throws IOException {
        return RandomAccessStream.open(root + name, mode);
    }

    static String longName(int n) {
        StringBuffer b = new StringBuffer();
        while (b.length() < n) {
            b.append('x');
        }
        return b.toString();
    }

    public static void main(String[] args) {
        root = File.getStorageRoot();
        System.out.println("root " + root);
        check("mode 3 creates empty", new Case() {
            public String run() throws IOException {
                int h = openFile("a", 3);
                int size = RandomAccessStream.sizeOf(h);
                RandomAccessStream.close(h);
                return "size " + size + " exists " + File.exists(root + "a");
            }
        });
        check("read at the end and length 0", new Case() {
            public String run() throws IOException {
                int h = openFile("b", 2);
                RandomAccessStream.write(h, new byte[] {1, 2, 3}, 0, 3);
                RandomAccessStream.close(h);
                h = openFile("b", 1);
                byte[] buf = new byte[8];
                int first = RandomAccessStream.read(h, buf, 0, 8);
                int end = RandomAccessStream.read(h, buf, 0, 8);
                int none = RandomAccessStream.read(h, buf, 0, 0);
                RandomAccessStream.close(h);
                return first + " " + end + " " + none;
            }
        });
        check("truncate larger appends zeros", new Case() {
            public String run() throws IOException {
                int h = openFile("c", 3);
                RandomAccessStream.write(h, new byte[] {9, 9}, 0, 2);
                RandomAccessStream.truncateStream(h, 5);
                int size = RandomAccessStream.sizeOf(h);
                RandomAccessStream.position(h, 0);
                byte[] buf = new byte[5];
                RandomAccessStream.read(h, buf, 0, 5);
                RandomAccessStream.truncateStream(h, 1);
                int shorter = RandomAccessStream.sizeOf(h);
                RandomAccessStream.close(h);
                return size + " [" + buf[0] + buf[1] + buf[2] + buf[3] + buf[4] + "] then " + shorter;
            }
        });
        check("rename onto an existing file", new Case() {
            public String run() throws IOException {
                MemRandomAccessStream.writeAll(root + "d", new byte[] {4, 4, 4, 4}, 0, 4);
                MemRandomAccessStream.writeAll(root + "e", new byte[] {5}, 0, 1);
                File.rename(root + "d", root + "e");
                int h = openFile("e", 1);
                int size = RandomAccessStream.sizeOf(h);
                RandomAccessStream.close(h);
                return "e size " + size + " d exists " + File.exists(root + "d");
            }
        });
        check("rename of a missing file", new Case() {
            public String run() throws IOException {
                File.rename(root + "nothing", root + "e");
                return "renamed";
            }
        });
        check("255 characters", new Case() {
            public String run() throws IOException {
                String name = longName(255 - root.length());
                RandomAccessStream.open(root + name, 3);
                return "opened";
            }
        });
        check("256 characters", new Case() {
            public String run() throws IOException {
                RandomAccessStream.open(root + longName(256 - root.length()), 3);
                return "opened";
            }
        });
        check("forged handle", new Case() {
            public String run() throws IOException {
                return "size " + RandomAccessStream.sizeOf(12345);
            }
        });
        check("closed handle", new Case() {
            public String run() throws IOException {
                int h = openFile("a", 1);
                RandomAccessStream.close(h);
                RandomAccessStream.write(h, new byte[1], 0, 1);
                return "written";
            }
        });
        check("write on a read handle", new Case() {
            public String run() throws IOException {
                int h = openFile("a", 1);
                try {
                    RandomAccessStream.write(h, new byte[1], 0, 1);
                } finally {
                    RandomAccessStream.close(h);
                }
                return "written";
            }
        });
        check("climbing out of the root", new Case() {
            public String run() throws IOException {
                RandomAccessStream.open(root + "../x", 3);
                return "opened";
            }
        });
        check("writing beside the root", new Case() {
            public String run() throws IOException {
                String suite = root.substring(0, root.length() - 4);
                MemRandomAccessStream.writeAll(suite + "/x", new byte[1], 0, 1);
                return "written";
            }
        });
        check("reading another suite", new Case() {
            public String run() throws IOException {
                RandomAccessStream.open("/PMM/Java/MyApps/Other/RMS/r#s", 1);
                return "opened";
            }
        });
        check("buffer range", new Case() {
            public String run() throws IOException {
                int h = openFile("a", 3);
                try {
                    RandomAccessStream.write(h, new byte[4], 2, 3);
                } finally {
                    RandomAccessStream.close(h);
                }
                return "written";
            }
        });
        check("listing", new Case() {
            public String run() throws IOException {
                String none = File.nextFileThatStartsWith(root);
                StringBuffer b = new StringBuffer("before any " + none + ":");
                for (String f = File.firstFileThatStartsWith(root + "b"); f != null;
                        f = File.nextFileThatStartsWith(root + "b")) {
                    b.append(' ').append(f.substring(root.length()));
                }
                MemRandomAccessStream.writeAll(root + "bb", new byte[1], 0, 1);
                for (String f = File.firstFileThatStartsWith(root + "b"); f != null;
                        f = File.nextFileThatStartsWith(root + "b")) {
                    b.append(' ').append(f.substring(root.length()));
                }
                return b.toString() + " after end " + File.nextFileThatStartsWith(root);
            }
        });
        check("delete", new Case() {
            public String run() throws IOException {
                File.delete(root + "bb");
                boolean gone = !File.exists(root + "bb");
                try {
                    File.delete(root + "bb");
                } catch (IOException e) {
                    return "gone " + gone + ", again: " + e.getMessage();
                }
                return "gone " + gone + ", again: removed";
            }
        });
        check("available", new Case() {
            public String run() throws IOException {
                return File.getBytesAvailableForFiles() > 100000 ? "plenty" : "little";
            }
        });
    }
}
