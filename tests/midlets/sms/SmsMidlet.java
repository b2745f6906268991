import java.io.IOException;

import javax.microedition.io.Connector;
import javax.microedition.midlet.MIDlet;
import javax.wireless.messaging.BinaryMessage;
import javax.wireless.messaging.Message;
import javax.wireless.messaging.MessageConnection;
import javax.wireless.messaging.TextMessage;

/**
 * Listens on "sms://:5000" and prints each message it reads: sender, date and the text or the
 * bytes in hex, until "Sms-Receive" messages have come. Then sends "Sms-Text" to "Sms-To" on
 * port 5001 as many times as "Sms-Sends" says, printing how each send ended and pausing
 * "Sms-Pause" ms after a send that went.
 */
public class SmsMidlet extends MIDlet {
    private static String hex(byte[] b) {
        StringBuffer s = new StringBuffer();
        for (int i = 0; i < b.length; i++) {
            s.append("0123456789abcdef".charAt((b[i] >> 4) & 15)).append("0123456789abcdef".charAt(b[i] & 15));
        }
        return s.toString();
    }

    private static int number(String s) {
        return s == null ? 0 : Integer.parseInt(s.trim());
    }

    static void print(Message m) {
        System.out.println("from " + m.getAddress());
        System.out.println("date " + m.getTimestamp().getTime());
        if (m instanceof TextMessage) {
            System.out.println("text " + ((TextMessage) m).getPayloadText());
        } else {
            System.out.println("binary " + hex(((BinaryMessage) m).getPayloadData()));
        }
    }

    protected void startApp() {
        System.out.println("smsc " + System.getProperty("wireless.messaging.sms.smsc"));
        MessageConnection server = null;
        try {
            server = (MessageConnection) Connector.open("sms://:5000");
            System.out.println("listening");
            for (int n = number(getAppProperty("Sms-Receive")); n > 0; n--) {
                print(server.receive());
            }
            for (int n = number(getAppProperty("Sms-Sends")); n > 0; n--) {
                TextMessage t = (TextMessage) server.newMessage(MessageConnection.TEXT_MESSAGE,
                        "sms://" + getAppProperty("Sms-To") + ":5001");
                t.setPayloadText(getAppProperty("Sms-Text"));
                try {
                    server.send(t);
                    System.out.println("sent");
                    // The note that it went stays in sight before the next question.
                    Thread.sleep(number(getAppProperty("Sms-Pause")));
                } catch (SecurityException e) {
                    System.out.println("send refused");
                } catch (IOException e) {
                    System.out.println("send failed " + e.getMessage());
                } catch (InterruptedException e) {
                    System.out.println("interrupted");
                }
            }
        } catch (IOException e) {
            System.out.println("exception " + e.getMessage());
        } finally {
            try {
                if (server != null) {
                    server.close();
                }
            } catch (IOException e) {
                System.out.println("close failed");
            }
        }
        System.out.println("done");
        notifyDestroyed();
    }

    protected void pauseApp() {
    }

    protected void destroyApp(boolean unconditional) {
    }
}
