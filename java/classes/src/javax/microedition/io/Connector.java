package javax.microedition.io;

import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;

import com.sun.cldc.io.ConnectionBaseInterface;

public class Connector {
    public static final int READ = 1;
    public static final int WRITE = 2;
    public static final int READ_WRITE = READ | WRITE;

    private static final String DEFAULT_ROOT = "com.sun.cldc.io";
    private static final String PLATFORM = "j2me";
    private static final String MIDP_ROOT = "com.sun.midp.io";

    private Connector() {
    }

    public static Connection open(String name) throws IOException {
        return open(name, READ_WRITE);
    }

    public static Connection open(String name, int mode) throws IOException {
        return open(name, mode, false);
    }

    public static Connection open(String name, int mode, boolean timeouts) throws IOException {
        if (name == null) {
            throw new IllegalArgumentException("Null URL");
        }
        if (mode != READ && mode != WRITE && mode != READ_WRITE) {
            throw new IllegalArgumentException("Illegal mode");
        }
        int colon = name.indexOf(':');
        if (colon < 1) {
            throw new IllegalArgumentException("no ':' in URL");
        }
        String protocol = name.substring(0, colon);
        if (!validScheme(protocol)) {
            throw new IllegalArgumentException("Invalid protocol name");
        }
        // The protocol's class is <root>.j2me.<protocol>.Protocol; the root comes from the
        // protocol path, else the implementation path's io package.
        String root = System.getProperty("javax.microedition.io.Connector.protocolpath");
        if (root == null) {
            String impl = System.getProperty("microedition.implpath");
            root = impl != null ? impl + ".io" : DEFAULT_ROOT;
        }
        Class c;
        try {
            // A dotted scheme (the maker's "com.orvel.sms") names its class by the protocol
            // property; the others follow the package rule.
            String named = protocol.indexOf('.') >= 0 ? propertyOf("protocol." + protocol) : null;
            if (protocol.indexOf('.') >= 0 && named == null) {
                throw new ConnectionNotFoundException("The requested protocol does not exist " + name);
            }
            c = Class.forName(named != null ? named : root + "." + PLATFORM + "." + protocol + ".Protocol");
        } catch (ClassNotFoundException e) {
            // The profile's own protocols (http) live under the MIDP root.
            try {
                c = Class.forName(MIDP_ROOT + "." + PLATFORM + "." + protocol + ".Protocol");
            } catch (ClassNotFoundException e2) {
                throw new ConnectionNotFoundException("The requested protocol does not exist " + name);
            }
        }
        Object o;
        try {
            o = c.newInstance();
        } catch (InstantiationException e) {
            throw new IOException(e.toString());
        } catch (IllegalAccessException e) {
            throw new IOException(e.toString());
        }
        if (!(o instanceof ConnectionBaseInterface)) {
            throw new ConnectionNotFoundException("The requested protocol does not exist " + name);
        }
        return ((ConnectionBaseInterface) o).openPrim(name.substring(colon + 1), mode, timeouts);
    }

    // The handset's configuration property; none where the configuration is not there (a
    // machine run without the handset).
    private static String propertyOf(String key) {
        try {
            return com.sun.midp.Configuration.getProperty(key);
        } catch (Error e) {
            return null;
        }
    }

    // An RFC 2396 scheme: a letter, then letters, digits, '+', '-' or '.'; a '.' only between
    // other characters, never two together (a dotted scheme is looked up by its property).
    private static boolean validScheme(String s) {
        for (int i = 0; i < s.length(); i++) {
            char c = s.charAt(i);
            boolean letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            boolean digit = c >= '0' && c <= '9';
            boolean dot = c == '.' && i > 0 && i + 1 < s.length() && s.charAt(i - 1) != '.';
            if (!(letter || (i > 0 && (digit || c == '+' || c == '-' || dot)))) {
                return false;
            }
        }
        return true;
    }

    public static DataInputStream openDataInputStream(String name) throws IOException {
        InputConnection con = (InputConnection) openFor(name, READ);
        try {
            return con.openDataInputStream();
        } finally {
            con.close();
        }
    }

    public static DataOutputStream openDataOutputStream(String name) throws IOException {
        OutputConnection con = (OutputConnection) openFor(name, WRITE);
        try {
            return con.openDataOutputStream();
        } finally {
            con.close();
        }
    }

    public static InputStream openInputStream(String name) throws IOException {
        InputConnection con = (InputConnection) openFor(name, READ);
        try {
            return con.openInputStream();
        } finally {
            con.close();
        }
    }

    public static OutputStream openOutputStream(String name) throws IOException {
        OutputConnection con = (OutputConnection) openFor(name, WRITE);
        try {
            return con.openOutputStream();
        } finally {
            con.close();
        }
    }

    private static Connection openFor(String name, int mode) throws IOException {
        Connection con = open(name, mode);
        boolean ok = mode == READ ? con instanceof InputConnection : con instanceof OutputConnection;
        if (!ok) {
            con.close();
            throw new IllegalArgumentException("Connection has no " + (mode == READ ? "input" : "output"));
        }
        return con;
    }
}
