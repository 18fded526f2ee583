// Compiled with the warning options of the product's own code, this file must not build where
// warnings are errors: it narrows a double to a float without saying so.
float narrowed (double value)
{
    return value;
}
