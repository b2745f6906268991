// Class, Object, Thread, System.arraycopy, Runtime and Throwable as both libraries define them.
public class LangBasics {
    static class Counter {
        int value;

        synchronized void add(int n) {
            value += n;
        }
    }

    // A one-slot mailbox: put waits while full, take waits while empty.
    static class Slot {
        private Object item;

        synchronized void put(Object o) throws InterruptedException {
            while (item != null) {
                wait();
            }
            item = o;
            notifyAll();
        }

        synchronized Object take() throws InterruptedException {
            while (item == null) {
                wait();
            }
            Object o = item;
            item = null;
            notifyAll();
            return o;
        }
    }

    public static void main(String[] args) throws Exception {
        Class s = Class.forName("java.lang.String");
        Class v = Class.forName("java.util.Vector");
        Class st = Class.forName("java.util.Stack");
        Class en = Class.forName("java.util.Enumeration");
        System.out.println(s.getName() + " " + s + " " + en + " " + s.isInterface() + " " + en.isInterface() + " "
            + s.isArray() + " " + new int[0].getClass().isArray());
        System.out.println(new int[0].getClass().getName() + " " + new String[0][0].getClass().getName() + " "
            + new byte[1].getClass().getName() + " " + new long[0].getClass().getName() + " " + new Object().getClass().getName());
        System.out.println(v.isAssignableFrom(st) + " " + st.isAssignableFrom(v) + " " + en.isAssignableFrom(v)
            + " " + Object.class.isAssignableFrom(en) + " " + v.isInstance(new java.util.Stack()) + " " + v.isInstance(null)
            + " " + s.isInstance("x") + " " + ("x".getClass() == s));
        Object made = st.newInstance();
        System.out.println("newInstance " + made.getClass().getName() + " " + (made instanceof java.util.Stack));
        String[] missing = { "no.such.Class", "java.lang.string", "java/lang/String", "" };
        for (int i = 0; i < missing.length; i++) {
            try {
                Class.forName(missing[i]);
                System.out.println(missing[i] + " found");
            } catch (ClassNotFoundException e) {
                System.out.println(missing[i] + " ClassNotFoundException");
            }
        }
        try {
            Class.forName(null);
            System.out.println("null name found");
        } catch (NullPointerException e) {
            System.out.println("null name NullPointerException");
        }
        try {
            en.newInstance();
            System.out.println("interface instantiated");
        } catch (InstantiationException e) {
            System.out.println("interface InstantiationException");
        }
        try {
            Class.forName("java.io.InputStream").newInstance();
            System.out.println("abstract class instantiated");
        } catch (InstantiationException e) {
            System.out.println("abstract InstantiationException");
        }

        Object o = new Object();
        System.out.println("identity " + (o.hashCode() == System.identityHashCode(o)) + " " + System.identityHashCode(null)
            + " " + o.equals(o) + " " + o.equals(new Object()) + " " + o.toString().startsWith("java.lang.Object@")
            + " " + o.toString().substring(17).equals(Integer.toHexString(o.hashCode())));

        int[] a = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 };
        System.arraycopy(a, 0, a, 3, 5);
        System.out.println(join(a));
        System.arraycopy(a, 4, a, 1, 6);
        System.out.println(join(a));
        Object[] objs = { "a", "b", "c" };
        String[] strs = new String[3];
        System.arraycopy(objs, 0, strs, 0, 3);
        System.out.println(strs[0] + strs[1] + strs[2] + " " + copyFails(0) + " " + copyFails(1) + " " + copyFails(2)
            + " " + copyFails(3) + " " + copyFails(4) + " " + copyFails(5) + " " + copyFails(6));

        final Counter counter = new Counter();
        Thread[] workers = new Thread[4];
        for (int i = 0; i < workers.length; i++) {
            final int n = i + 1;
            workers[i] = new Thread() {
                public void run() {
                    for (int k = 0; k < 500; k++) {
                        counter.add(n);
                        if (k % 50 == 0) {
                            Thread.yield();
                        }
                    }
                }
            };
        }
        System.out.println("before start " + workers[0].isAlive() + " priority " + workers[0].getPriority());
        for (int i = 0; i < workers.length; i++) {
            workers[i].start();
        }
        for (int i = 0; i < workers.length; i++) {
            workers[i].join();
        }
        System.out.println("counter " + counter.value + " alive after join " + workers[0].isAlive());
        try {
            workers[0].start();
            System.out.println("restarted");
        } catch (IllegalThreadStateException e) {
            System.out.println("second start IllegalThreadStateException");
        }

        final Slot slot = new Slot();
        Thread producer = new Thread(new Runnable() {
            public void run() {
                try {
                    for (int i = 1; i <= 20; i++) {
                        slot.put(new Integer(i * i));
                    }
                    slot.put("done");
                } catch (InterruptedException e) {
                    System.out.println("interrupted");
                }
            }
        });
        producer.setPriority(Thread.MAX_PRIORITY);
        producer.start();
        long sum = 0;
        int got = 0;
        for (Object item = slot.take(); item instanceof Integer; item = slot.take()) {
            sum += ((Integer) item).intValue();
            got++;
        }
        producer.join();
        System.out.println("handoff " + got + " items, sum " + sum + ", priority " + producer.getPriority());
        Thread t = new Thread();
        try {
            t.setPriority(Thread.MAX_PRIORITY + 1);
            System.out.println("priority 11 accepted");
        } catch (IllegalArgumentException e) {
            System.out.println("priority 11 IllegalArgumentException, still " + t.getPriority());
        }
        t.setPriority(Thread.MIN_PRIORITY);
        System.out.println("priority " + t.getPriority() + " " + Thread.MIN_PRIORITY + " " + Thread.NORM_PRIORITY + " "
            + Thread.MAX_PRIORITY + " current " + (Thread.currentThread() != null) + " active " + (Thread.activeCount() >= 1));
        long t0 = System.currentTimeMillis();
        Thread.sleep(30);
        System.out.println("slept, clock moved on " + (System.currentTimeMillis() >= t0));
        Object lock = new Object();
        synchronized (lock) {
            lock.wait(5);
            lock.notify();
            lock.notifyAll();
        }
        try {
            lock.notify();
            System.out.println("notify without monitor");
        } catch (IllegalMonitorStateException e) {
            System.out.println("notify IllegalMonitorStateException");
        }
        try {
            synchronized (lock) {
                lock.wait(-1);
            }
            System.out.println("negative wait");
        } catch (IllegalArgumentException e) {
            System.out.println("wait(-1) IllegalArgumentException");
        }

        Runtime rt = Runtime.getRuntime();
        System.out.println("runtime " + (rt == Runtime.getRuntime()) + " " + (rt.totalMemory() > 0) + " "
            + (rt.freeMemory() >= 0 && rt.freeMemory() <= rt.totalMemory()));
        rt.gc();
        System.gc();

        Throwable[] ts = { new Throwable(), new Exception("bad"), new RuntimeException(), new Error("e"),
            new OutOfMemoryError(), new ArrayIndexOutOfBoundsException(-3), new StringIndexOutOfBoundsException("s"),
            new NumberFormatException(), new java.io.EOFException("end"), new java.util.EmptyStackException(),
            new java.io.InterruptedIOException() };
        for (int i = 0; i < ts.length; i++) {
            Throwable x = ts[i];
            System.out.println(x.getClass().getName() + " message " + (x.getMessage() != null) + " string "
                + x.toString().startsWith(x.getClass().getName()) + " runtime " + (x instanceof RuntimeException)
                + " error " + (x instanceof Error) + " io " + (x instanceof java.io.IOException));
        }
        System.out.println(new Exception("why").toString() + " | " + new Error().toString() + " | "
            + new java.io.InterruptedIOException().bytesTransferred);
        int zero = args.length;
        try {
            System.out.println(5 / zero);
        } catch (ArithmeticException e) {
            System.out.println("ArithmeticException");
        }
        try {
            Object x = "s";
            Integer bad = (Integer) x;
            System.out.println(bad);
        } catch (ClassCastException e) {
            System.out.println("ClassCastException");
        }
        try {
            int[] neg = new int[zero - 1];
            System.out.println(neg.length);
        } catch (NegativeArraySizeException e) {
            System.out.println("NegativeArraySizeException");
        }
        try {
            Object[] arr = new String[1];
            arr[0] = new Integer(1);
        } catch (ArrayStoreException e) {
            System.out.println("ArrayStoreException");
        }
    }

    static String join(int[] a) {
        StringBuffer b = new StringBuffer();
        for (int i = 0; i < a.length; i++) {
            b.append(a[i]);
        }
        return b.toString();
    }

    static String copyFails(int how) {
        int[] ints = new int[4];
        try {
            switch (how) {
                case 0: System.arraycopy(null, 0, ints, 0, 1); break;
                case 1: System.arraycopy(ints, 0, null, 0, 1); break;
                case 2: System.arraycopy(ints, 3, ints, 0, 2); break;
                case 3: System.arraycopy(ints, 0, ints, -1, 1); break;
                case 4: System.arraycopy(ints, 0, new long[4], 0, 1); break;
                case 5: System.arraycopy(new Object[] { new Integer(1) }, 0, new String[1], 0, 1); break;
                default: System.arraycopy("not an array", 0, ints, 0, 0); break;
            }
            return "none";
        } catch (NullPointerException e) {
            return "NPE";
        } catch (ArrayIndexOutOfBoundsException e) {
            return "AIOOBE";
        } catch (ArrayStoreException e) {
            return "ASE";
        }
    }
}
