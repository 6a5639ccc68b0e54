/*
 * Lbfgs searches downhill from p, building each direction from the last few steps and gradient
 * changes, and moves only to points where the function falls enough. Minimize runs it on a
 * function without a known gradient, which CentralGradient estimates from the function alone.
 * SolveLinearSystem stands apart and solves a square system directly. The step history lives
 * inside one Lbfgs run, so nothing carries over between calls.
 */
#include "netgen/fit/minimize.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <stdexcept>
#include <utility>

namespace kelvora::netgen {

namespace {

double Dot(const std::vector<double>& a, const std::vector<double>& b) {
    double s = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        s += a[i] * b[i];
    return s;
}

// Calls f twice per parameter, so 30 parameters cost 60 calls for one gradient. x is a copy, which
// lets one coordinate at a time be moved.
void CentralGradient(const std::function<double(const std::vector<double>&)>& f, std::vector<double> x,
                     double h, std::vector<double>& g) {
    g.assign(x.size(), 0.0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double keep = x[i];
        x[i] = keep + h;
        const double up = f(x);
        x[i] = keep - h;
        const double down = f(x);
        x[i] = keep;
        g[i] = (up - down) / (2.0 * h);
    }
}

} // namespace

int Lbfgs(std::vector<double>& p, const std::function<double(const std::vector<double>&)>& value,
          const std::function<void(const std::vector<double>&, std::vector<double>&)>& gradient,
          const LbfgsSettings& settings,
          const std::function<bool(int, const std::vector<double>&)>& afterStep) {
    double fp = value(p);
    std::vector<double> g, gn, d(p.size()), pn(p.size());
    gradient(p, g);
    std::deque<std::vector<double>> S, Y;
    std::deque<double> Rho;
    int iter = 1;
    for (; iter <= settings.MaxIterations; ++iter) {
        // Two-loop recursion.
        d = g;
        std::vector<double> alpha(S.size());
        for (std::size_t m = S.size(); m-- > 0;) {
            alpha[m] = Rho[m] * Dot(S[m], d);
            for (std::size_t q = 0; q < d.size(); ++q)
                d[q] -= alpha[m] * Y[m][q];
        }
        // Scales by the inverse curvature along the newest step: where the gradient changes by 4
        // per unit of step, gamma is 4 / 16 = 0.25. Without history d stays the plain gradient.
        if (!S.empty()) {
            const double gamma = Dot(S.back(), Y.back()) / Dot(Y.back(), Y.back());
            for (double& v : d)
                v *= gamma;
        }
        for (std::size_t m = 0; m < S.size(); ++m) {
            const double beta = Rho[m] * Dot(Y[m], d);
            for (std::size_t q = 0; q < d.size(); ++q)
                d[q] += S[m][q] * (alpha[m] - beta);
        }
        for (double& v : d)
            v = -v;
        double slope = Dot(g, d);
        // Written as a negation so that a NaN slope lands here too.
        if (!(slope < 0)) {
            // Not a descent direction: forget the history and go down the gradient.
            S.clear();
            Y.clear();
            Rho.clear();
            d = g;
            for (double& v : d)
                v = -v;
            slope = Dot(g, d);
            if (!(slope < 0))
                break;
        }
        // Without history the first trial moves at most one unit of length: a gradient of length
        // 10 gives step 0.1, one of length 0.5 gives step 1.
        double step = S.empty() ? std::min(1.0, 1.0 / std::sqrt(Dot(g, g) + 1e-300)) : 1.0;
        double fn = 0;
        bool accepted = false;
        for (int tries = 0; tries < 40; ++tries) {
            for (std::size_t q = 0; q < p.size(); ++q)
                pn[q] = p[q] + step * d[q];
            fn = value(pn);
            // slope is negative, so with step 1 and slope -4 the function must fall by at least
            // 0.0004. A NaN or infinite value fails the test and the step is halved.
            if (std::isfinite(fn) && fn <= fp + 1e-4 * step * slope) {
                accepted = true;
                break;
            }
            step *= 0.5;
        }
        if (!accepted)
            break;
        gradient(pn, gn);
        std::vector<double> s(p.size()), y(p.size());
        for (std::size_t q = 0; q < p.size(); ++q) {
            s[q] = pn[q] - p[q];
            y[q] = gn[q] - g[q];
        }
        const double sy = Dot(s, y);
        // Only a pair with clearly positive curvature is kept; this holds Rho finite and positive
        // and the following directions downhill.
        if (sy > 1e-12 * std::sqrt(Dot(y, y) * Dot(s, s))) {
            S.push_back(std::move(s));
            Y.push_back(std::move(y));
            Rho.push_back(1.0 / sy);
            if (static_cast<int>(S.size()) > settings.History) {
                S.pop_front();
                Y.pop_front();
                Rho.pop_front();
            }
        }
        const double fOld = fp;
        p.swap(pn);
        g.swap(gn);
        fp = fn;
        if (afterStep && !afterStep(iter, p))
            break;
        // The limit is relative above 1 and absolute below: with tolerance 1e-10 and fp 200, a
        // fall of 2e-8 or less ends the search.
        if (fOld - fp <= settings.Tolerance * std::max(1.0, std::fabs(fp)))
            break;
    }
    return iter;
}

std::vector<double> Minimize(const std::function<double(const std::vector<double>&)>& f,
                             std::vector<double> x0, const MinimizeOptions& options) {
    Lbfgs(
        x0, f,
        [&](const std::vector<double>& x, std::vector<double>& g) { CentralGradient(f, x, options.Step, g); },
        {options.MaxIterations, options.History, options.Tolerance});
    return x0;
}

std::vector<double> SolveLinearSystem(std::vector<std::vector<double>> A, std::vector<double> b) {
    const std::size_t n = b.size();
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t piv = i;
        for (std::size_t r = i + 1; r < n; ++r)
            if (std::fabs(A[r][i]) > std::fabs(A[piv][i]))
                piv = r;
        std::swap(A[i], A[piv]);
        std::swap(b[i], b[piv]);
        if (std::fabs(A[i][i]) < 1e-300)
            throw std::runtime_error("singular least-squares problem");
        for (std::size_t r = i + 1; r < n; ++r) {
            const double f = A[r][i] / A[i][i];
            for (std::size_t q = i; q < n; ++q)
                A[r][q] -= f * A[i][q];
            b[r] -= f * b[i];
        }
    }
    std::vector<double> x(n);
    // The matrix is now upper triangular, so the unknowns follow from last to first, each using
    // those already found.
    for (std::size_t i = n; i-- > 0;) {
        double s = b[i];
        for (std::size_t q = i + 1; q < n; ++q)
            s -= A[i][q] * x[q];
        x[i] = s / A[i][i];
    }
    return x;
}

} // namespace kelvora::netgen
