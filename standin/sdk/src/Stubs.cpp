// Placeholder bodies until the in-memory host lands.
#include "xsi/sdk.h"

namespace XSI {
// Ignores both the reference and the kind, so a view keeps whatever reference it already held.
// These members are defined again in ViewsCallbacks.cpp and ViewsScene.cpp, so one program can
// link either this set of bodies or that one, not both.
void CBase::Bind(const CRef&, unsigned) {}
CString SIObject::GetName() const {
  return {};
}
// Answers NotImpl instead of OK, so a caller that checks the status learns that the name was not
// stored.
CStatus SIObject::PutName(const CString&) {
  return CStatus::NotImpl;
}
// Runs no operators and returns a default CRef for every frame, not the item's own reference.
CRef ProjectItem::EvaluateAt(double) {
  return {};
}
// Gives the same default object for every name, so a caller sees what a search without a match
// would give.
X3DObject X3DObject::FindChild(const CString&, const CString&, const CStringArray&, bool) const {
  return {};
}
CRefArray X3DObject::GetChildren() const {
  return {};
}
X3DObject X3DObject::GetParent() const {
  return {};
}
CString X3DObject::GetType() const {
  return {};
}
Primitive X3DObject::GetActivePrimitive(double) const {
  return {};
}
Kinematics X3DObject::GetKinematics() const {
  return {};
}
// A zero count keeps index loops over the points from running at all.
int CPointRefArray::GetCount() const {
  return 0;
}
MATH::CVector3Array CPointRefArray::GetPositionArray() const {
  return {};
}
// Refuses the positions without looking at their count.
CStatus CPointRefArray::PutPositionArray(const MATH::CVector3Array&) {
  return CStatus::NotImpl;
}
CPointRefArray Geometry::GetPoints() const {
  return {};
}
Geometry Primitive::GetGeometry(double) const {
  return {};
}
X3DObject Primitive::GetParent() const {
  return {};
}
MATH::CTransformation KinematicState::GetTransform(double) const {
  return {};
}
KinematicState Kinematics::GetGlobal() const {
  return {};
}
// Zero matches the subscript operator below, which has no item to give for any index.
int Selection::GetCount() const {
  return 0;
}
CRef Selection::operator[](int) const {
  return {};
}
CString Parameter::GetName() const {
  return {};
}
CValue Parameter::GetValue() const {
  return {};
}
CStatus Parameter::PutValue(const CValue&) {
  return CStatus::NotImpl;
}
// The status pointer is never written, so a caller's status variable keeps its earlier value and
// only the returned reference tells the outcome.
CRef Factory::CreateParamDef(const CString&, int, int, const CString&, const CString&,
                             const CValue&, const CValue&, const CValue&, const CValue&,
                             const CValue&, CStatus*) {
  return {};
}
// Callers that test the application first stop here, before they ask for a selection, a scene root
// or a factory.
bool Application::IsValid() const {
  return false;
}
Selection Application::GetSelection() const {
  return {};
}
// The return value argument is left as the caller passed it, so it holds no result after this
// status.
CStatus Application::ExecuteCommand(const CString&, const CValueArray&, CValue&) {
  return CStatus::NotImpl;
}
Model Application::GetActiveSceneRoot() const {
  return {};
}
Factory Application::GetFactory() const {
  return {};
}
CStatus Application::LogMessage(const CString&, int) {
  return CStatus::NotImpl;
}
CRef Context::GetSource() const {
  return {};
}
CValue Context::GetUserData() const {
  return {};
}
// GetUserData gives a default value afterwards, since nothing passed here is kept.
CStatus Context::PutUserData(const CValue&) {
  return CStatus::NotImpl;
}
CValue Context::GetAttribute(const CString&) const {
  return {};
}
CStatus Context::PutAttribute(const CString&, const CValue&) {
  return CStatus::NotImpl;
}
CValue OperatorContext::GetInputValue(int, int, int) const {
  return {};
}
CValue OperatorContext::GetParameterValue(const CString&) const {
  return {};
}
CTime OperatorContext::GetTime() const {
  return {};
}
CRef OperatorContext::GetOutputTarget() const {
  return {};
}
CStatus CustomOperator::PutAlwaysEvaluate(bool) {
  return CStatus::NotImpl;
}
bool CustomOperator::GetAlwaysEvaluate() const {
  return false;
}
// The Parameter argument is not reset, so it still holds what the caller had in it.
CStatus CustomOperator::AddParameter(const CRef&, Parameter&) {
  return CStatus::NotImpl;
}
CRefArray CustomOperator::GetParameters() const {
  return {};
}
Parameter CustomOperator::GetParameter(const CString&) const {
  return {};
}
CString CustomOperator::GetType() const {
  return {};
}
CStatus PPGItem::PutAttribute(const CString&, const CValue&) {
  return CStatus::NotImpl;
}
CValue PPGItem::GetAttribute(const CString&) const {
  return {};
}
CStatus PPGLayout::Clear() {
  return CStatus::NotImpl;
}
PPGItem PPGLayout::AddItem(const CString&, const CString&, const CString&) {
  return {};
}
PPGItem PPGLayout::AddGroup(const CString&, bool, int) {
  return {};
}
// Opens no row: items added next are not nested, and EndRow has nothing to close.
PPGItem PPGLayout::AddRow() {
  return {};
}
PPGItem PPGLayout::EndRow() {
  return {};
}
PPGItem PPGLayout::EndGroup() {
  return {};
}
PPGItem PPGLayout::AddEnumControl(const CString&, const CValueArray&, const CString&,
                                  const CString&) {
  return {};
}
CValue Argument::GetValue() const {
  return {};
}
CStatus ArgumentArray::Add(const CString&, const CValue&) {
  return CStatus::NotImpl;
}
// As with the two-argument overload, nothing is added, and the Argument passed in stays unchanged.
CStatus ArgumentArray::Add(const CString&, const CValue&, Argument&) {
  return CStatus::NotImpl;
}
int ArgumentArray::GetCount() const {
  return 0;
}
Argument ArgumentArray::operator[](int) const {
  return {};
}
ArgumentArray Command::GetArguments() const {
  return {};
}
CStatus Command::EnableReturnValue(bool) {
  return CStatus::NotImpl;
}
bool Command::IsReturnValueEnabled() const {
  return false;
}
CString Command::GetScriptName() const {
  return {};
}
CString MenuItem::GetCallback() const {
  return {};
}
// Leaves the MenuItem argument unchanged, so the status is the only sign of the outcome.
CStatus Menu::AddCallbackItem(const CString&, const CString&, MenuItem&) {
  return CStatus::NotImpl;
}
CStatus PluginRegistrar::PutAuthor(const CString&) {
  return CStatus::NotImpl;
}
CStatus PluginRegistrar::PutEmail(const CString&) {
  return CStatus::NotImpl;
}
CStatus PluginRegistrar::PutURL(const CString&) {
  return CStatus::NotImpl;
}
CStatus PluginRegistrar::PutVersion(int, int) {
  return CStatus::NotImpl;
}
CString PluginRegistrar::GetAuthor() const {
  return {};
}
CString PluginRegistrar::GetEmail() const {
  return {};
}
CString PluginRegistrar::GetURL() const {
  return {};
}
// Writes neither integer. A caller must initialise both before the call, or it reads indeterminate
// values afterwards.
void PluginRegistrar::GetVersion(int&, int&) const {}
CString PluginRegistrar::GetFilename() const {
  return {};
}
// The default reference is also what a refused registration looks like, so callers need to test it
// before building a CustomOperator on it.
CRef PluginRegistrar::RegisterOperator(const CString&) {
  return {};
}
CRef PluginRegistrar::RegisterMenu(int, const CString&, bool, bool) {
  return {};
}
CRef PluginRegistrar::RegisterCommand(const CString&, const CString&) {
  return {};
}
}  // namespace XSI
