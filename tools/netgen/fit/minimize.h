// Unconstrained minimisation of a smooth function of a few dozen parameters by L-BFGS with a backtracking
// line search (the same scheme the network fit uses), gradients by central differences. Deterministic.
#pragma once

#include <functional>
#include <vector>

namespace kelvora::netgen {

struct MinimizeOptions {
    int MaxIterations = 300;
    int History = 10;
    double Step = 1e-5;       // central-difference step, in units of the parameters
    double Tolerance = 1e-10; // stop when an iteration lowers the function by less than this (relative)
};

struct LbfgsSettings {
    int MaxIterations = 300;
    int History = 10;
    double Tolerance = 1e-10; // stop when a step lowers the function by less than this (relative)
};

// Minimises from p by L-BFGS with a backtracking line search. value(x) is the function at x;
// gradient(x, g) its gradient, always asked right after value(x) at the same x. afterStep(iteration, p)
// is told of each accepted step and stops the search by returning false. p ends at the last accepted
// point; returns the iteration the search stopped in (MaxIterations + 1 when every iteration ran).
int Lbfgs(std::vector<double>& p, const std::function<double(const std::vector<double>&)>& value,
          const std::function<void(const std::vector<double>&, std::vector<double>&)>& gradient,
          const LbfgsSettings& settings,
          const std::function<bool(int, const std::vector<double>&)>& afterStep = {});

// Returns the parameters with the lowest value found, starting from x0 (gradients by central differences).
std::vector<double> Minimize(const std::function<double(const std::vector<double>&)>& f,
                             std::vector<double> x0, const MinimizeOptions& options = {});

// Solves A x = b (n x n) by Gaussian elimination with partial pivoting; throws std::runtime_error when A
// is singular.
std::vector<double> SolveLinearSystem(std::vector<std::vector<double>> A, std::vector<double> b);

} // namespace kelvora::netgen
