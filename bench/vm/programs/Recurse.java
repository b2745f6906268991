// Recursive calls: Fibonacci and Ackermann.
public class Recurse {
    static int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

    static int ack(int m, int n) {
        if (m == 0) return n + 1;
        if (n == 0) return ack(m - 1, 1);
        return ack(m - 1, ack(m, n - 1));
    }

    public static void main(String[] args) {
        System.out.println("fib " + fib(34) + " ack " + ack(2, 400));
    }
}
