package com.sun.midp.io.j2me.http;

import java.io.ByteArrayOutputStream;
import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.util.Vector;

import javax.microedition.io.Connection;
import javax.microedition.io.Connector;
import javax.microedition.io.HttpConnection;

import com.sun.cldc.io.ConnectionBaseInterface;

/**
 * An HTTP connection over the socket pipe: the request is gathered in the setup state and
 * sent whole by the first call that needs the response; the response head is then parsed and
 * its body read through the input stream.
 */
public class Protocol implements HttpConnection, ConnectionBaseInterface {
    private static final int SETUP = 0;
    private static final int CONNECTED = 1;
    private static final int CLOSED = 2;

    private int state = SETUP;
    private String url;
    private String host;
    private int port;
    private String file;
    private String query;
    private String ref;
    private String method = GET;
    private Vector requestKeys = new Vector();
    private Vector requestValues = new Vector();
    private ByteArrayOutputStream body;

    private com.sun.cldc.io.j2me.socket.Protocol socket;
    private InputStream in;
    private int responseCode = -1;
    private String responseMessage;
    private Vector headerKeys = new Vector();
    private Vector headerValues = new Vector();
    private int bodyLeft = -1;
    private boolean streamOpened;

    public Connection openPrim(String name, int mode, boolean timeouts) throws IOException {
        if (!name.startsWith("//")) {
            throw new IllegalArgumentException("bad http URL");
        }
        url = "http:" + name;
        String rest = name.substring(2);
        int hash = rest.indexOf('#');
        if (hash >= 0) {
            ref = rest.substring(hash + 1);
            rest = rest.substring(0, hash);
        }
        int mark = rest.indexOf('?');
        if (mark >= 0) {
            query = rest.substring(mark + 1);
            rest = rest.substring(0, mark);
        }
        int slash = rest.indexOf('/');
        String authority = slash >= 0 ? rest.substring(0, slash) : rest;
        file = slash >= 0 ? rest.substring(slash) : null;
        int colon = authority.indexOf(':');
        port = 80;
        if (colon >= 0) {
            try {
                port = Integer.parseInt(authority.substring(colon + 1));
            } catch (NumberFormatException e) {
                throw new IllegalArgumentException("bad port");
            }
            if (port < 1 || port > 65535) {
                throw new IllegalArgumentException("bad port");
            }
            authority = authority.substring(0, colon);
        }
        if (authority.length() == 0) {
            throw new IllegalArgumentException("no host");
        }
        host = authority;
        return this;
    }

    public String getURL() {
        return url;
    }

    public String getProtocol() {
        return "http";
    }

    public String getHost() {
        return host;
    }

    public String getFile() {
        return file;
    }

    public String getRef() {
        return ref;
    }

    public String getQuery() {
        return query;
    }

    public int getPort() {
        return port;
    }

    public String getRequestMethod() {
        return method;
    }

    private void ensureSetup() throws IOException {
        if (state == CLOSED) {
            throw new IOException("connection closed");
        }
        if (state != SETUP) {
            throw new IOException("connection already open");
        }
    }

    public void setRequestMethod(String m) throws IOException {
        ensureSetup();
        if (!GET.equals(m) && !HEAD.equals(m) && !POST.equals(m)) {
            throw new IOException("unsupported method: " + m);
        }
        method = m;
    }

    private static int find(Vector keys, String key) {
        String lower = key.toLowerCase();
        for (int i = 0; i < keys.size(); i++) {
            if (((String) keys.elementAt(i)).toLowerCase().equals(lower)) {
                return i;
            }
        }
        return -1;
    }

    public String getRequestProperty(String key) {
        int i = find(requestKeys, key);
        return i < 0 ? null : (String) requestValues.elementAt(i);
    }

    private static boolean hasLineBreak(String s) {
        return s.indexOf('\r') >= 0 || s.indexOf('\n') >= 0;
    }

    public void setRequestProperty(String key, String value) throws IOException {
        ensureSetup();
        // A line break would let the caller add lines of its own to the request.
        if (key == null || value == null || key.length() == 0 || hasLineBreak(key) || hasLineBreak(value)
                || key.indexOf(':') >= 0) {
            throw new IllegalArgumentException("bad request property");
        }
        int i = find(requestKeys, key);
        if (i >= 0) {
            requestValues.setElementAt(value, i);
        } else {
            requestKeys.addElement(key);
            requestValues.addElement(value);
        }
    }

    private void connect() throws IOException {
        if (state == CLOSED) {
            throw new IOException("connection closed");
        }
        if (state == CONNECTED) {
            return;
        }
        StringBuffer req = new StringBuffer();
        String target = file == null ? "/" : file;
        if (query != null) {
            target = target + "?" + query;
        }
        req.append(method).append(' ').append(target).append(" HTTP/1.1\r\n");
        if (getRequestProperty("Host") == null) {
            req.append("Host: ").append(host);
            if (port != 80) {
                req.append(':').append(port);
            }
            req.append("\r\n");
        }
        if (getRequestProperty("User-Agent") == null) {
            String agent = System.getProperty("microedition.platform");
            if (agent != null) {
                req.append("User-Agent: ").append(agent).append("\r\n");
            }
        }
        for (int i = 0; i < requestKeys.size(); i++) {
            String k = (String) requestKeys.elementAt(i);
            if (k.toLowerCase().equals("content-length")) {
                continue;
            }
            req.append(k).append(": ").append((String) requestValues.elementAt(i)).append("\r\n");
        }
        byte[] data = body == null ? new byte[0] : body.toByteArray();
        if (data.length > 0 || POST.equals(method)) {
            req.append("Content-Length: ").append(data.length).append("\r\n");
        }
        if ("true".equals(com.sun.midp.Configuration.getProperty("com.sun.midp.io.http.force_non_persistent"))
                && getRequestProperty("Connection") == null) {
            req.append("Connection: close\r\n");
        }
        req.append("\r\n");
        socket = new com.sun.cldc.io.j2me.socket.Protocol();
        socket.openPrim("//" + host + ":" + port, Connector.READ_WRITE, false);
        state = CONNECTED;
        OutputStream out = socket.openOutputStream();
        byte[] head = req.toString().getBytes();
        out.write(head, 0, head.length);
        if (data.length > 0) {
            out.write(data, 0, data.length);
        }
        in = socket.openInputStream();
        readHead();
    }

    private String readLine() throws IOException {
        StringBuffer line = new StringBuffer();
        while (true) {
            int c = in.read();
            if (c < 0) {
                if (line.length() == 0) {
                    return null;
                }
                break;
            }
            if (c == '\n') {
                break;
            }
            if (c != '\r') {
                line.append((char) c);
            }
        }
        return line.toString();
    }

    private void readHead() throws IOException {
        String status = readLine();
        if (status == null || !status.startsWith("HTTP/")) {
            throw new IOException("bad response");
        }
        int sp = status.indexOf(' ');
        if (sp < 0) {
            throw new IOException("bad response");
        }
        int sp2 = status.indexOf(' ', sp + 1);
        String code = sp2 < 0 ? status.substring(sp + 1) : status.substring(sp + 1, sp2);
        try {
            responseCode = Integer.parseInt(code.trim());
        } catch (NumberFormatException e) {
            throw new IOException("bad response code");
        }
        responseMessage = sp2 < 0 ? "" : status.substring(sp2 + 1);
        String line;
        while ((line = readLine()) != null && line.length() > 0) {
            int colon = line.indexOf(':');
            if (colon <= 0) {
                continue;
            }
            headerKeys.addElement(line.substring(0, colon).trim());
            headerValues.addElement(line.substring(colon + 1).trim());
        }
        bodyLeft = getHeaderFieldInt("Content-Length", -1);
        if (HEAD.equals(method) || responseCode == 204 || responseCode == 304) {
            bodyLeft = 0;
        }
    }

    public int getResponseCode() throws IOException {
        connect();
        return responseCode;
    }

    public String getResponseMessage() throws IOException {
        connect();
        return responseMessage;
    }

    public long getExpiration() throws IOException {
        return getHeaderFieldDate("Expires", 0);
    }

    public long getDate() throws IOException {
        return getHeaderFieldDate("Date", 0);
    }

    public long getLastModified() throws IOException {
        return getHeaderFieldDate("Last-Modified", 0);
    }

    public String getHeaderField(String name) throws IOException {
        connect();
        int i = find(headerKeys, name);
        return i < 0 ? null : (String) headerValues.elementAt(i);
    }

    public int getHeaderFieldInt(String name, int def) throws IOException {
        String v = getHeaderField(name);
        if (v == null) {
            return def;
        }
        try {
            return Integer.parseInt(v.trim());
        } catch (NumberFormatException e) {
            return def;
        }
    }

    public long getHeaderFieldDate(String name, long def) throws IOException {
        String v = getHeaderField(name);
        if (v == null) {
            return def;
        }
        long t = HttpDate.parse(v);
        return t == HttpDate.INVALID ? def : t;
    }

    public String getHeaderField(int n) throws IOException {
        connect();
        return n >= 0 && n < headerValues.size() ? (String) headerValues.elementAt(n) : null;
    }

    public String getHeaderFieldKey(int n) throws IOException {
        connect();
        return n >= 0 && n < headerKeys.size() ? (String) headerKeys.elementAt(n) : null;
    }

    public String getType() {
        try {
            return getHeaderField("Content-Type");
        } catch (IOException e) {
            return null;
        }
    }

    public String getEncoding() {
        try {
            return getHeaderField("Content-Encoding");
        } catch (IOException e) {
            return null;
        }
    }

    public long getLength() {
        try {
            return getHeaderFieldInt("Content-Length", -1);
        } catch (IOException e) {
            return -1;
        }
    }

    public InputStream openInputStream() throws IOException {
        if (streamOpened) {
            throw new IOException("input stream already open");
        }
        connect();
        streamOpened = true;
        return new InputStream() {
            public int read() throws IOException {
                byte[] one = new byte[1];
                return read(one, 0, 1) < 0 ? -1 : one[0] & 0xff;
            }

            public int read(byte[] b, int off, int len) throws IOException {
                if (off < 0 || len < 0 || off + len > b.length) {
                    throw new IndexOutOfBoundsException();
                }
                if (state == CLOSED && socket == null) {
                    throw new IOException("connection closed");
                }
                if (len == 0) {
                    return 0;
                }
                if (bodyLeft == 0) {
                    return -1;
                }
                if (bodyLeft > 0 && len > bodyLeft) {
                    len = bodyLeft;
                }
                int n = in.read(b, off, len);
                if (n > 0 && bodyLeft > 0) {
                    bodyLeft -= n;
                }
                return n;
            }

            public int available() throws IOException {
                return socket == null ? 0 : socket.available();
            }

            public void close() throws IOException {
                closeSocket();
            }
        };
    }

    public DataInputStream openDataInputStream() throws IOException {
        return new DataInputStream(openInputStream());
    }

    public OutputStream openOutputStream() throws IOException {
        ensureSetup();
        if (body == null) {
            body = new ByteArrayOutputStream();
        }
        return new OutputStream() {
            public void write(int b) throws IOException {
                ensureSetup();
                body.write(b);
            }

            public void write(byte[] b, int off, int len) throws IOException {
                ensureSetup();
                body.write(b, off, len);
            }
        };
    }

    public DataOutputStream openDataOutputStream() throws IOException {
        return new DataOutputStream(openOutputStream());
    }

    private void closeSocket() throws IOException {
        if (socket != null) {
            com.sun.cldc.io.j2me.socket.Protocol s = socket;
            socket = null;
            s.close();
        }
    }

    public void close() throws IOException {
        if (state != CLOSED) {
            state = CLOSED;
            closeSocket();
        }
    }
}
