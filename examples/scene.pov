// Example scene for zem_rd
// Global Section
global_settings 
{
}
// Environment Section
// Camera Section
// Material Section
// Object Section
